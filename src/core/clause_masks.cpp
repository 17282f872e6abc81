/*
 * Gives each numbered variable one index bit and turns clauses into a positive and a negative mask
 * over those bits.
 */
#include "core/clause_masks.h"

namespace plovarix {

VariableBits::VariableBits(const std::vector<std::optional<int64_t>> &variables) {
    size_t n = variables.size();
    // For variables 5, 7 and 9 the bits are 4, 2 and 1.
    for (size_t i = 0; i < n; ++i)
        if (variables[i])
            bits_[*variables[i]] = uint64_t(1) << (n - 1 - i);
}

// With those bits, clause [5, -9] gets positive 4 and negative 1; an empty clause gets zero masks
// and holds nowhere.
std::optional<ClauseMask> VariableBits::mask_of(const Literals &literals) const {
    ClauseMask mask;
    for (int64_t literal : literals) {
        // (The smallest literal has no variable that fits 64 bits.)
        if (literal == 0 || literal == INT64_MIN)
            return std::nullopt;
        auto bit = bits_.find(literal < 0 ? -literal : literal);
        if (bit == bits_.end())
            return std::nullopt;
        (literal > 0 ? mask.positive : mask.negative) |= bit->second;
    }
    return mask;
}

}  // namespace plovarix
