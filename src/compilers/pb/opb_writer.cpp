#include "compilers/pb/opb_writer.h"

#include <charconv>

namespace plovarix {

std::string decimal(int64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

void OpbTerms::separate() {
    if (!text_.empty())
        text_ += ' ';
}

void OpbTerms::add(int64_t coefficient, uint64_t variable) {
    separate();
    char digits[24];
    if (coefficient >= 0)
        text_ += '+';
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, coefficient).ptr);
    text_ += " x";
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, variable).ptr);
}

void OpbTerms::add(std::string_view coefficient, bool negative, std::string_view name) {
    separate();
    if (!negative)
        text_ += '+';
    text_ += coefficient;
    text_ += ' ';
    text_ += name;
}

void OpbTerms::add(const OpbTerms &other) {
    if (other.empty())
        return;
    separate();
    text_ += other.text_;
}

OpbWriter::OpbWriter(nb::handle stream) : write_(stream.attr("write")) {}

void OpbWriter::write(std::string &line) {
    line += '\n';
    nb::object text = str_of(line);
    steal_checked(PyObject_CallOneArg(write_.ptr(), text.ptr()));
}

void OpbWriter::header(std::string_view nvars, std::string_view nconstraints) {
    line_.assign("* #variable= ");
    line_ += nvars;
    line_ += " #constraint= ";
    line_ += nconstraints;
    write(line_);
}

void OpbWriter::minimize(const OpbTerms &terms) {
    line_.assign("min: ");
    line_ += terms.text();
    line_ += ';';
    write(line_);
}

void OpbWriter::relation(const OpbTerms &lhs, std::string_view relation, std::string_view rhs) {
    line_.assign(lhs.text());
    line_ += relation;
    line_ += rhs;
    line_ += ';';
    write(line_);
}

void OpbWriter::greater_than(const OpbTerms &lhs, std::string_view rhs) { relation(lhs, " >= ", rhs); }

void OpbWriter::equal_to(const OpbTerms &lhs, std::string_view rhs) { relation(lhs, " = ", rhs); }

void OpbWriter::comment(std::string_view text) {
    line_.assign("* ");
    line_ += text;
    write(line_);
}

}  // namespace plovarix
