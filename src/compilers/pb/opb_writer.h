// Lines of the OPB format, each built whole in memory and handed to a text
// stream in one write, or, for a line of megabytes, in slices of some.
#pragma once

#include "core/opb_text.h"
#include "support/python.h"

#include <initializer_list>
#include <span>
#include <string_view>

namespace plovarix {

class OpbWriter {
public:
    explicit OpbWriter(nb::handle stream);

    void header(std::string_view nvars, std::string_view nconstraints);
    void minimize(const OpbTerms &terms);
    // The left-hand side is the terms of `lhs`, one list after the other.
    void greater_than(std::span<const OpbTerms *const> lhs, std::string_view rhs) {
        write_line({lhs, " >= ", rhs});
    }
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
    void write_line(const ConstraintLine &line);

    nb::object write_;
};

}  // namespace plovarix
