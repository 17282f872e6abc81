// Interpretations of a variable list: the maps `_interpretations` gives,
// and their text form ("{1: 0, 2: 1}") as comments and variable names
// show it.
#pragma once

#include "constraints/truth_table.h"

#include <string>
#include <vector>

namespace plovarix {

// The text form of the map that interpretation `index` of `order` builds
// (each variable with the value of its last position, in order of first
// position), keeping only the variables found in `kept` when it is given.
class InterpretationText {
public:
    explicit InterpretationText(const VariableOrder &order, nb::handle kept = nb::handle());
    void append(std::string &out, uint64_t index) const;
    std::string of(uint64_t index) const;

private:
    struct Entry {
        std::string key;  // "1: "
        unsigned shift;   // of the bit that holds the value
    };
    std::vector<Entry> entries_;
};

}  // namespace plovarix
