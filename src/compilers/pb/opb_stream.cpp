// _OpbStream: the OPB writer as callers of the module see it, over the
// writer the encodings use.
#include "compilers/pb/opb_writer.h"
#include "compilers/pb/pb_module.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

// Gives Python callers the OPB writer as a class whose only state is the stream, kept in the
// attribute f. Each writing method makes a short-lived OpbWriter over that stream, after terms_of
// has turned Python pairs into OpbTerms or utf8_str has turned numbers into text. Construction
// writes the header at once, so both counts must be known before the first line.
constexpr const char *kModule = "plovarix.compilers.pb";

// Coefficients travel as text with a separate sign flag, so they are not narrowed to 64 bits here:
// (-2, "x1") is added as "-2", negative, "x1". A term that does not unpack into two parts raises.
OpbTerms terms_of(nb::handle terms) {
    OpbTerms out;
    nb::object zero = nb::int_(0);
    for (nb::handle term : terms) {
        auto parts = unpack<2>(term);
        bool negative = parts[0] < zero;
        out.add(utf8_str(parts[0]), negative, utf8_str(parts[1]));
    }
    return out;
}

// The counts are written as given; nothing here compares them with the lines that follow.
void init(nb::handle self, nb::handle f, nb::handle nvars, nb::handle nconstraints) {
    self.attr("f") = f;
    OpbWriter(f).header(utf8_str(nvars), utf8_str(nconstraints));
}

void minimize(nb::handle self, nb::handle terms) { OpbWriter(self.attr("f")).minimize(terms_of(terms)); }

// The terms are converted in full before greater_than runs, so a malformed term raises without
// leaving half a constraint in the stream.
void greater_than(nb::handle self, nb::handle lhs, nb::handle rhs) {
    OpbWriter(self.attr("f")).greater_than(terms_of(lhs), utf8_str(rhs));
}

void equal_to(nb::handle self, nb::handle lhs, nb::handle rhs) {
    OpbWriter(self.attr("f")).equal_to(terms_of(lhs), utf8_str(rhs));
}

// Reads f anew, as the other methods do, so assigning another stream to f redirects later lines.
void comment(nb::handle self, nb::handle text) { OpbWriter(self.attr("f")).comment(utf8_str(text)); }

// Wraps the term in a list of one so that it takes the same path, and gets the same form, as a
// term in a longer sum.
nb::object format_term(nb::handle term) {
    nb::list one;
    one.append(term);
    return python_str(terms_of(one).text());
}

nb::object format_terms(nb::handle /*cls*/, nb::handle terms) { return python_str(terms_of(terms).text()); }

}  // namespace

// The names in each list follow the order of the C++ parameters. _format_term is static and so has
// no leading parameter, while _format_terms receives the class and ignores it.
nb::object define_opb_stream() {
    return ClassBuilder(kModule, "_OpbStream")
        .doc("Writes to an IO stream the PB problem in the OPB format.")
        .instance_attributes({"f"})
        .method({"__init__", {"self", "f", "nvars", "nconstraints"}, init, nullptr,
                 {declared("f", "TextIO"), declared("nvars", "int"), declared("nconstraints", "int")}})
        .method({"minimize", {"self", "terms"}, minimize, "Write the objective function to the stream",
                 {declared("terms", "Iterable[_Term]")}})
        .method({"greater_than", {"self", "lhs", "rhs"}, greater_than,
                 "Write a greater than constraint to the stream",
                 {declared("lhs", "Iterable[_Term]"), declared("rhs", "int")}})
        .method({"equal_to", {"self", "lhs", "rhs"}, equal_to, "Write an equal to constraint to the stream",
                 {declared("lhs", "Iterable[_Term]"), declared("rhs", "int")}})
        .method({"comment", {"self", "text"}, comment, "Write a comment to the stream",
                 {declared("text", "str")}})
        .static_method({"_format_term", {"term"}, format_term, nullptr,
                        {declared("term", "_Term"), declared("return", "str")}})
        .class_method({"_format_terms", {"cls", "terms"}, format_terms, nullptr,
                       {declared("terms", "Iterable[_Term]"), declared("return", "str")}})
        .build();
}

}  // namespace plovarix
