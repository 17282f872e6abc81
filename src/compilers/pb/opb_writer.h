// Lines of the OPB format, each built whole in memory and handed to a text
// stream in one write.
#pragma once

#include "support/python.h"

#include <cstdint>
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
    // The terms of `other`, after these.
    void add(const OpbTerms &other);

    const std::string &text() const { return text_; }
    bool empty() const { return text_.empty(); }
    void clear() { text_.clear(); }

private:
    void separate();
    std::string text_;
};

std::string decimal(int64_t value);

class OpbWriter {
public:
    explicit OpbWriter(nb::handle stream);

    void header(std::string_view nvars, std::string_view nconstraints);
    void minimize(const OpbTerms &terms);
    void greater_than(const OpbTerms &lhs, std::string_view rhs);
    void equal_to(const OpbTerms &lhs, std::string_view rhs);
    void comment(std::string_view text);

private:
    void relation(const OpbTerms &lhs, std::string_view relation, std::string_view rhs);
    void write(std::string &line);

    nb::object write_;
    std::string line_;
};

}  // namespace plovarix
