// Lines of the OPB format, each built whole in memory and handed to a text
// stream in one write.
#pragma once

#include "support/python.h"

#include <cstdint>
#include <initializer_list>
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

class OpbWriter {
public:
    explicit OpbWriter(nb::handle stream);

    void header(std::string_view nvars, std::string_view nconstraints);
    void minimize(const OpbTerms &terms);
    // The left-hand side is the terms of `lhs`, one list after the other:
    // the bound lines are made of term lists rendered once and used often.
    void greater_than(std::span<const OpbTerms *const> lhs, std::string_view rhs);
    void greater_than(const OpbTerms &lhs, std::string_view rhs);
    void equal_to(const OpbTerms &lhs, std::string_view rhs);
    // The comment whose text is the pieces run together, a comment line for
    // each line of it.
    void comment(std::initializer_list<std::string_view> text);
    void comment(std::string_view text) { comment({text}); }

    // A comment line made once, to be written many times with `write`.
    static nb::object comment_line(std::initializer_list<std::string_view> text);
    void write(nb::handle line);

private:
    void relation(std::span<const OpbTerms *const> lhs, std::string_view relation, std::string_view rhs);

    nb::object write_;
};

}  // namespace plovarix
