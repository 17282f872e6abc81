// The variables of one PB instance: internal names that say what a variable
// stands for, numbered from 1 in the order of first use. The instance
// writes variable N as "x" followed by N.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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
    size_t size() const { return order_.size(); }
    // The internal name of variable `number`.
    const std::string &name(uint64_t number) const { return *order_[number - 1]; }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    // The number of `name_`, registered when new.
    uint64_t number();

    std::string name_;
    std::unordered_map<std::string, uint64_t, Hash, std::equal_to<>> numbers_;
    std::vector<const std::string *> order_;
};

}  // namespace plovarix
