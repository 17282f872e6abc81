#pragma once

#include "constraints/kinds.h"

namespace plovarix {

// The class Clause, derived from `constraint`.
nb::object define_clause(const ConstraintTypes &types, nb::handle constraint);

nb::object clause_reify(nb::handle self, nb::handle var_mapping, nb::handle model, nb::handle assignment);

}  // namespace plovarix
