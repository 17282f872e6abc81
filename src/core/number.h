// Integers and reals computed natively as the interpreter computes them.
//
// A Number is an int that fits 64 bits or a float; the operations give what
// the interpreter's int and float arithmetic gives, so a hot loop need not
// box every intermediate value.
#pragma once

#include <cstdint>
#include <string>

namespace plovarix {

class Number {
public:
    static Number integer(int64_t value) { return Number(false, value, 0.0); }
    static Number real(double value) { return Number(true, 0, value); }

    bool is_real() const { return is_real_; }
    int64_t as_integer() const { return integer_; }
    double as_real() const { return is_real_ ? real_ : (double) integer_; }
    // Magnitude of an integer; the caller keeps integer sums within 2^62.
    uint64_t magnitude() const;

    // a - b; integers stay integers until a real enters.
    Number operator-(Number other) const {
        if (!is_real_ && !other.is_real_)
            return integer(integer_ - other.integer_);
        return real(as_real() - other.as_real());
    }

    // a > b, compared exactly as the interpreter compares int and float.
    bool greater_than(Number other) const;
    // math.isclose(a, b) with its default tolerances.
    bool close_to(Number other) const;

    // The interpreter's text form: decimal digits, or repr of the float.
    void append_text(std::string &out) const;

private:
    Number(bool is_real, int64_t integer, double real)
        : is_real_(is_real), integer_(integer), real_(real) {}
    bool is_real_;
    int64_t integer_;
    double real_;
};

}  // namespace plovarix
