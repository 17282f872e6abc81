#pragma once

#include "constraints/kinds.h"

namespace plovarix {

// The class Clause, derived from `constraint`.
nb::object define_clause(const ConstraintTypes &types, nb::handle constraint);

// Clause.reify (var_mapping, model, assignment).
nb::object clause_reify(const Args &a);

}  // namespace plovarix
