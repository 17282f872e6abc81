// The lines of a UTF-8 text, read as the interpreter's str.splitlines()
// splits a text and str.strip() trims a line, without making either.
#pragma once

#include <string_view>

namespace plovarix {

class StrippedLines {
public:
    explicit StrippedLines(std::string_view text) : rest_(text) {}
    // The next line that holds more than white space, without the white
    // space at its ends; false after the last one.
    bool next(std::string_view &line);

private:
    std::string_view rest_;
};

}  // namespace plovarix
