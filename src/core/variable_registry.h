// The variables of one PB instance: internal names that say what a variable
// stands for, numbered from 1 in the order of first use. The instance
// writes variable N as "x" followed by N.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plovarix {

class VariableRegistry {
public:
    // The alpha indicator "a_k": alpha is k.
    uint64_t alpha(int64_t k);
    // The weight indicator "w_i_k": candidate i has weight k.
    uint64_t weight(size_t candidate, int64_t k);
    // The not-selected indicator "ns_x_b" of an input interpretation's text x
    // and an auxiliary interpretation's text b.
    uint64_t not_selected(std::string_view input_part, std::string_view auxiliary_part);

    // Room for `count` names without growing.
    void reserve(size_t count);
    // The number of names registered, the largest number given.
    size_t size() const { return ends_.size(); }
    // The internal name of variable `number`.
    std::string_view name(uint64_t number) const;

private:
    // The number of `name_`, registered when new.
    uint64_t number();
    // The slot of `name`'s number, or of the empty slot where it goes.
    uint32_t &slot_of(std::string_view name);
    // A table of twice `count` slots or more, refilled.
    void grow_to(size_t count);

    std::string name_;
    // Tens of millions of names at the largest alpha, in three flat arrays
    // rather than a node each, which took seconds to free once a compile
    // stopped: the names one after the other, the end of each in it by
    // number, and an open table of numbers (0 for an empty slot), a power
    // of two long and at most half full. Numbers stay below 2^31.
    std::string names_;
    std::vector<uint64_t> ends_;
    std::vector<uint32_t> slots_;
};

}  // namespace plovarix
