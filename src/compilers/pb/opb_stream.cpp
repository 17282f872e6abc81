// _OpbStream: the OPB writer as callers of the module see it, over the
// writer the encodings use.
#include "compilers/pb/opb_writer.h"
#include "compilers/pb/pb_module.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

constexpr const char *kModule = "plovarix.compilers.pb";

OpbTerms terms_of(nb::handle terms) {
    OpbTerms out;
    nb::object zero = nb::int_(0);
    for (nb::handle term : terms) {
        auto parts = unpack<2>(term);
        bool negative = truthy(compare(parts[0], zero, Py_LT));
        out.add(text_of(parts[0]), negative, text_of(parts[1]));
    }
    return out;
}

nb::object init(const Args &a) {
    a[0].attr("f") = a[1];
    OpbWriter(a[1]).header(text_of(a[2]), text_of(a[3]));
    return nb::none();
}

nb::object minimize(const Args &a) {
    OpbWriter(a[0].attr("f")).minimize(terms_of(a[1]));
    return nb::none();
}

nb::object greater_than(const Args &a) {
    OpbWriter(a[0].attr("f")).greater_than(terms_of(a[1]), text_of(a[2]));
    return nb::none();
}

nb::object equal_to(const Args &a) {
    OpbWriter(a[0].attr("f")).equal_to(terms_of(a[1]), text_of(a[2]));
    return nb::none();
}

nb::object comment(const Args &a) {
    OpbWriter(a[0].attr("f")).comment(text_of(a[1]));
    return nb::none();
}

nb::object format_term(const Args &a) {
    nb::list one;
    one.append(a[0]);
    return str_of(terms_of(one).text());
}

nb::object format_terms(const Args &a) { return str_of(terms_of(a[1]).text()); }

}  // namespace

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
