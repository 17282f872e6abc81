// Truth values of constraints under every interpretation of a variable list.
//
// Interpretations are indexes, as core/clause_masks.h counts them. Exact
// clauses are evaluated natively with bit masks; every other constraint
// through its own get_truth_value, so subclasses keep working.
#pragma once

#include "core/clause_masks.h"
#include "support/python.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace plovarix {

// The most positions whose interpretations are enumerated, and the error
// for more: refused before anything is built for them.
constexpr size_t kMaxPositions = 62;
[[noreturn]] void refuse_too_many_positions();

class VariableOrder {
public:
    explicit VariableOrder(nb::handle variables);

    size_t size() const { return variables_.size(); }
    uint64_t interpretation_count() const { return uint64_t(1) << size(); }
    nb::handle variable(size_t i) const { return variables_[i]; }
    int value_at(uint64_t index, size_t i) const { return (index >> (size() - 1 - i)) & 1; }

    // The assignment of one interpretation: each variable mapped to its
    // value, in position order, a later position winning for a repeated one.
    nb::dict assignment(uint64_t index) const;
    // The entries of that assignment for positions [first, last).
    nb::dict assignment(uint64_t index, size_t first, size_t last) const;

    // The bits that decide the variables that are plain ints.
    const VariableBits &bits() const { return bits_; }

private:
    std::vector<nb::object> variables_;
    VariableBits bits_;
};

class TruthTable {
public:
    TruthTable(const VariableOrder &order, nb::handle constraints);

    size_t size() const { return constraints_.size(); }
    nb::handle constraint(size_t c) const { return constraints_[c]; }
    bool all_native() const { return all_native_; }
    bool is_native(size_t c) const { return masks_[c].has_value(); }

    // Native constraints only.
    bool holds(size_t c, uint64_t index) const { return masks_[c]->holds(index); }

    // The truth value as the interpreter sees it: 0 or 1 for a native
    // constraint, else what get_truth_value gives under the interpretation's
    // assignment (built once per interpretation by `Row`).
    class Row {
    public:
        Row(const TruthTable &table, uint64_t index) : table_(table), index_(index) {}
        nb::object value(size_t c);
        bool is_true(size_t c);

    private:
        nb::handle assignment();
        const TruthTable &table_;
        uint64_t index_;
        nb::object assignment_;
    };

private:
    static std::optional<ClauseMask> mask_of(const VariableOrder &order, nb::handle constraint);

    const VariableOrder &order_;
    std::vector<nb::object> constraints_;
    std::vector<std::optional<ClauseMask>> masks_;
    bool all_native_ = true;
};

}  // namespace plovarix
