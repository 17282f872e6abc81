#pragma once

#include "constraints/annotations.h"

namespace plovarix {

// The class Clause, derived from `constraint`.
nb::object define_clause(const ConstraintTypes &types, nb::handle constraint);

nb::object clause_reify(nb::handle self, nb::handle var_mapping, nb::handle model, nb::handle assignment);

// Clause.get_lit_truth_value, for the kinds that read single literals:
// 1 when the value makes the literal true, 0 when false, 2 when undecided.
int lit_truth_value(nb::handle lit, nb::handle value);

}  // namespace plovarix
