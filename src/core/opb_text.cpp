/*
 * Renders OPB terms, constraint lines and comment lines as text. Terms gather in one string with
 * an ASCII flag kept beside it; extent() measures a constraint line, and write() copies the same
 * pieces into memory the caller supplies.
 */
#include "core/opb_text.h"

#include <algorithm>
#include <charconv>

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
    // The blank and the plus are stored regardless, and the pointer moves past each only when it
    // is wanted, so the next store overwrites an unwanted one: -1 and 4 after another term give "
    // -1 x4".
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

ConstraintLine::Extent ConstraintLine::extent() const {
    // The 2 counts the ";\n" that pieces() adds; the sum must equal what write() copies.
    Extent extent{relation.size() + rhs.size() + 2, is_ascii(rhs)};
    bool first = true;
    for (const OpbTerms *terms : lhs) {
        if (terms->empty())
            continue;
        extent.size += terms->text().size() + !first;
        extent.ascii = extent.ascii && terms->is_ascii();
        first = false;
    }
    return extent;
}

void ConstraintLine::write(char *at) const {
    pieces([&](std::string_view piece) { at = std::copy(piece.begin(), piece.end(), at); });
}

std::string comment_lines(std::string_view text) {
    std::string lines;
    while (true) {
        size_t end = text.find_first_of("\r\n");
        lines += "* ";
        lines += text.substr(0, end);
        lines += '\n';
        if (end == std::string_view::npos)
            return lines;
        // "\r\n" is one break, so "a\r\nb" gives two comment lines; a break at the very end still
        // gives a last, empty one.
        text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
}

}  // namespace plovarix
