// The text of OPB instance lines: terms, constraint lines and comments.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plovarix {

// Term texts joined by one blank: "+3 x12 -1 x4 +0 x7".
class OpbTerms {
public:
    // A term over the instance variable "x" followed by `variable`.
    void add(int64_t coefficient, uint64_t variable);
    // A term as its parts' texts give it.
    void add(std::string_view coefficient, bool negative, std::string_view name);

    const std::string &text() const { return text_; }
    bool empty() const { return text_.empty(); }
    bool is_ascii() const { return ascii_; }
    void clear() {
        text_.clear();
        ascii_ = true;
    }

private:
    std::string text_;
    bool ascii_ = true;
};

bool is_ascii(std::string_view text);

std::string decimal(int64_t value);

// The line "lhs relation rhs;" and its line feed, the left-hand side being
// the terms of `lhs`, one list after the other: the bound lines are made of
// term lists rendered once and used often.
struct ConstraintLine {
    std::span<const OpbTerms *const> lhs;
    std::string_view relation;  // " >= " or " = "
    std::string_view rhs;

    // Its length, and whether it is plain ASCII.
    struct Extent {
        size_t size;
        bool ascii;
    };
    Extent extent() const;
    // Writes the line's characters from `at` on.
    void write(char *at) const;
    // `visit` given each piece of the line's text in turn.
    template <typename Visit>
    void pieces(Visit &&visit) const {
        bool first = true;
        for (const OpbTerms *terms : lhs) {
            if (terms->empty())
                continue;
            if (!first)
                visit(std::string_view(" "));
            visit(std::string_view(terms->text()));
            first = false;
        }
        visit(relation);
        visit(rhs);
        visit(std::string_view(";\n"));
    }
};

// The comment lines "* " of `text`, one for each of its lines: a line break
// in the text would end the comment and turn the rest into a constraint.
std::string comment_lines(std::string_view text);

}  // namespace plovarix
