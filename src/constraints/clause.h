#pragma once

#include "constraints/kinds.h"

namespace plovarix {

// The class Clause, derived from `constraint`.
nb::object define_clause(const ConstraintTypes &types, nb::handle constraint);

// Clause.get_lit_truth_value: 1, 0 or 2 for one literal under its
// variable's value.
int lit_truth_value(nb::handle lit, nb::handle value);

// Clause.reify (var_mapping, model, assignment).
nb::object clause_reify(const Args &a);

}  // namespace plovarix
