// Clauses evaluated with bit masks over the index of an interpretation.
//
// An interpretation of n variables is an index from 0 to 2^n - 1 that
// counts in base 2 with the first variable most significant: bit n - 1 - i
// holds the value of position i.
#pragma once

#include "core/literals.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace plovarix {

// The bits of the variables a clause holds positively and negatively.
struct ClauseMask {
    uint64_t positive = 0, negative = 0;
    bool holds(uint64_t index) const { return ((index & positive) | (~index & negative)) != 0; }
};

// The bit that decides each variable of a list of positions: a variable
// listed twice takes the bit of its last position.
class VariableBits {
public:
    // `variables` holds each position's variable, or nothing for one that
    // is no plain number.
    explicit VariableBits(const std::vector<std::optional<int64_t>> &variables);

    // The masks of the clause of `literals`; nothing when a literal is 0 or
    // names a variable that has no bit here.
    std::optional<ClauseMask> mask_of(const Literals &literals) const;

private:
    std::unordered_map<int64_t, uint64_t> bits_;
};

}  // namespace plovarix
