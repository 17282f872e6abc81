#include "compilers/pb/opb_writer.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace plovarix {

std::string decimal(int64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

void OpbTerms::add(int64_t coefficient, uint64_t variable) {
    // " +coefficient xvariable", rendered at once.
    char buffer[48];
    char *at = buffer;
    *at = ' ';
    at += !text_.empty();
    *at = '+';
    at += coefficient >= 0;
    at = std::to_chars(at, at + 20, coefficient).ptr;
    at = std::copy_n(" x", 2, at);
    at = std::to_chars(at, at + 20, variable).ptr;
    text_.append(buffer, at);
}

void OpbTerms::add(std::string_view coefficient, bool negative, std::string_view name) {
    if (!text_.empty())
        text_ += ' ';
    ascii_ = ascii_ && plovarix::is_ascii(coefficient) && plovarix::is_ascii(name);
    if (!negative)
        text_ += '+';
    text_ += coefficient;
    text_ += ' ';
    text_ += name;
}

bool is_ascii(std::string_view text) {
    unsigned char bits = 0;
    for (char c : text)
        bits |= (unsigned char) c;
    return bits < 0x80;
}

namespace {

// The text object of `size` characters that `fill` writes as UTF-8; plain
// ASCII is copied in as it is, without decoding.
template <class Fill>
nb::object text_object(size_t size, bool ascii, Fill &&fill) {
    if (ascii) {
        nb::object text = steal_checked(PyUnicode_New((Py_ssize_t) size, 127));
        fill((char *) PyUnicode_1BYTE_DATA(text.ptr()));
        return text;
    }
    std::string utf8(size, '\0');
    fill(utf8.data());
    return str_of(utf8);
}

// The pieces run together, and a line feed.
nb::object line_of(std::initializer_list<std::string_view> pieces) {
    size_t size = 1;
    bool ascii = true;
    for (std::string_view piece : pieces) {
        size += piece.size();
        ascii = ascii && is_ascii(piece);
    }
    return text_object(size, ascii, [&](char *at) {
        for (std::string_view piece : pieces)
            at = std::copy(piece.begin(), piece.end(), at);
        *at = '\n';
    });
}

}  // namespace

OpbWriter::OpbWriter(nb::handle stream) : write_(stream.attr("write")) {}

void OpbWriter::write(nb::handle line) { steal_checked(PyObject_CallOneArg(write_.ptr(), line.ptr())); }

void OpbWriter::header(std::string_view nvars, std::string_view nconstraints) {
    write(line_of({"* #variable= ", nvars, " #constraint= ", nconstraints}));
}

void OpbWriter::minimize(const OpbTerms &terms) { write(line_of({"min: ", terms.text(), ";"})); }

void OpbWriter::relation(std::span<const OpbTerms *const> lhs, std::string_view relation,
                         std::string_view rhs) {
    size_t size = relation.size() + rhs.size() + 2;
    bool ascii = is_ascii(rhs);
    bool first = true;
    for (const OpbTerms *terms : lhs) {
        if (terms->empty())
            continue;
        size += terms->text().size() + !first;
        ascii = ascii && terms->is_ascii();
        first = false;
    }
    write(text_object(size, ascii, [&](char *at) {
        bool first = true;
        for (const OpbTerms *terms : lhs) {
            if (terms->empty())
                continue;
            *at = ' ';
            at += !first;
            at = std::copy(terms->text().begin(), terms->text().end(), at);
            first = false;
        }
        at = std::copy(relation.begin(), relation.end(), at);
        at = std::copy(rhs.begin(), rhs.end(), at);
        at = std::copy_n(";\n", 2, at);
    }));
}

void OpbWriter::greater_than(std::span<const OpbTerms *const> lhs, std::string_view rhs) {
    relation(lhs, " >= ", rhs);
}

void OpbWriter::greater_than(const OpbTerms &lhs, std::string_view rhs) {
    const OpbTerms *one[] = {&lhs};
    relation(one, " >= ", rhs);
}

void OpbWriter::equal_to(const OpbTerms &lhs, std::string_view rhs) {
    const OpbTerms *one[] = {&lhs};
    relation(one, " = ", rhs);
}

// A line break in the text would end the comment and turn the rest into a
// constraint of the instance: each line of the text is a comment of its own.
nb::object OpbWriter::comment_line(std::initializer_list<std::string_view> text) {
    std::string joined;
    for (std::string_view piece : text)
        joined += piece;
    std::string_view rest(joined);
    std::string lines;
    while (true) {
        size_t end = rest.find_first_of("\r\n");
        lines += "* ";
        lines += rest.substr(0, end);
        if (end == std::string_view::npos)
            break;
        lines += '\n';
        rest.remove_prefix(end + (rest.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    return line_of({lines});
}

void OpbWriter::comment(std::initializer_list<std::string_view> text) { write(comment_line(text)); }

}  // namespace plovarix
