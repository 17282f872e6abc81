#include "core/number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace plovarix {

namespace {

// -1, 0 or 1 as `i` lies below, at or above `d` (not a NaN), compared
// exactly, as the interpreter compares an int with a float.
int compare_exactly(int64_t i, double d) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (d >= kTwoTo63)
        return -1;
    if (d < -kTwoTo63)
        return 1;
    double whole = std::trunc(d);
    int64_t integer = (int64_t) whole;
    if (i != integer)
        return i < integer ? -1 : 1;
    double fraction = d - whole;
    return fraction > 0 ? -1 : fraction < 0 ? 1 : 0;
}

}  // namespace

uint64_t Number::magnitude() const {
    return integer_ < 0 ? uint64_t(0) - uint64_t(integer_) : uint64_t(integer_);
}

bool Number::greater_than(Number other) const {
    if (!is_real_ && !other.is_real_)
        return integer_ > other.integer_;
    if (is_real_ && other.is_real_)
        return real_ > other.real_;
    // Integers beyond 2^53 do not convert exactly to reals: compare exactly.
    if (!is_real_)
        return !std::isnan(other.real_) && compare_exactly(integer_, other.real_) > 0;
    return !std::isnan(real_) && compare_exactly(other.integer_, real_) < 0;
}

bool Number::close_to(Number other) const {
    constexpr double kRelativeTolerance = 1e-09;
    double a = as_real(), b = other.as_real();
    if (a == b)
        return true;
    if (std::isinf(a) || std::isinf(b))
        return false;
    double diff = std::fabs(b - a);
    return diff <= std::fabs(kRelativeTolerance * b) || diff <= std::fabs(kRelativeTolerance * a);
}

// repr() of a float: the shortest digits that read back as the same value,
// in fixed notation unless the exponent is below -4 or above 15.
static void append_real(std::string &out, double x) {
    if (std::isnan(x)) {
        out += "nan";
        return;
    }
    if (std::isinf(x)) {
        out += x < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[64];
    char *end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific).ptr;
    std::string_view text(buffer, (size_t) (end - buffer));
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    size_t e = text.find('e');
    std::string digits(1, text[0]);
    if (e > 1)
        digits.append(text.substr(2, e - 2));
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    int point = exponent + 1;  // digits before the decimal point
    int count = (int) digits.size();
    if (point <= -4 || point > 16) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits, 1);
        }
        char exp[8];
        std::snprintf(exp, sizeof exp, "e%+03d", exponent);
        out += exp;
    } else if (point <= 0) {
        out += "0.";
        out.append((size_t) -point, '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append((size_t) (point - count), '0');
        out += ".0";
    } else {
        out.append(digits, 0, (size_t) point);
        out += '.';
        out.append(digits, (size_t) point);
    }
}

void Number::append_text(std::string &out) const {
    if (is_real_) {
        append_real(out, real_);
        return;
    }
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, integer_).ptr;
    out.append(buffer, end);
}

}  // namespace plovarix
