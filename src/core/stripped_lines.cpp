#include "core/stripped_lines.h"

#include <array>

namespace plovarix {
namespace {

inline unsigned char byte(std::string_view s, size_t i) { return (unsigned char) s[i]; }

// The bytes that can begin a line boundary: line feed, vertical tab, form
// feed, carriage return, U+001C to U+001E, and the lead bytes of U+0085,
// U+2028 and U+2029.
constexpr std::array<bool, 256> kBoundaryStarts = [] {
    std::array<bool, 256> starts{};
    for (unsigned c : {0x0au, 0x0bu, 0x0cu, 0x0du, 0x1cu, 0x1du, 0x1eu, 0xc2u, 0xe2u})
        starts[c] = true;
    return starts;
}();

// The length of the line boundary at the start of `s`, or 0.
size_t boundary_length(std::string_view s) {
    unsigned char c = byte(s, 0);
    if (c < 0x80)
        return kBoundaryStarts[c] ? 1 : 0;
    if (c == 0xc2)
        return s.size() >= 2 && byte(s, 1) == 0x85 ? 2 : 0;
    return s.size() >= 3 && byte(s, 1) == 0x80 && (byte(s, 2) == 0xa8 || byte(s, 2) == 0xa9) ? 3 : 0;
}

// The length of the white space character at the start of `s`, or 0: tab
// to carriage return, U+001C to the blank, U+0085, U+00A0, U+1680, U+2000
// to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
size_t space_length(std::string_view s) {
    if (s.empty())
        return 0;
    unsigned char c = byte(s, 0);
    if ((c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20))
        return 1;
    if (c == 0xc2)
        return s.size() >= 2 && (byte(s, 1) == 0x85 || byte(s, 1) == 0xa0) ? 2 : 0;
    if (s.size() < 3)
        return 0;
    unsigned char second = byte(s, 1), third = byte(s, 2);
    bool space = (c == 0xe1 && second == 0x9a && third == 0x80) ||
                 (c == 0xe2 && second == 0x80 &&
                  (third <= 0x8a || third == 0xa8 || third == 0xa9 || third == 0xaf)) ||
                 (c == 0xe2 && second == 0x81 && third == 0x9f) ||
                 (c == 0xe3 && second == 0x80 && third == 0x80);
    return space ? 3 : 0;
}

// The length of the white space character at the end of `s`, or 0.
size_t trailing_space_length(std::string_view s) {
    for (size_t length = 1; length <= 3 && length <= s.size(); ++length)
        if (space_length(s.substr(s.size() - length)) == length)
            return length;
    return 0;
}

std::string_view stripped(std::string_view s) {
    while (size_t length = space_length(s))
        s.remove_prefix(length);
    while (size_t length = trailing_space_length(s))
        s.remove_suffix(length);
    return s;
}

}  // namespace

bool StrippedLines::next(std::string_view &line) {
    while (!rest_.empty()) {
        size_t end = 0, boundary = 0;
        for (; end < rest_.size(); ++end)
            if (kBoundaryStarts[byte(rest_, end)] && (boundary = boundary_length(rest_.substr(end))))
                break;
        line = stripped(rest_.substr(0, end));
        rest_.remove_prefix(end + boundary);
        if (!line.empty())
            return true;
    }
    return false;
}

}  // namespace plovarix
