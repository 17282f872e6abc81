#pragma once

#include "constraints/annotations.h"

namespace plovarix {

// The class Constraint, derived from `abc_base` (abc.ABC).
nb::object define_constraint(const ConstraintTypes &types, nb::handle abc_base);

}  // namespace plovarix
