// _interpret_solution: the solver's accepted assignment read back as a
// gadget, the same operation in both PB back ends.
#pragma once

#include "support/native_function.h"

namespace plovarix {

// _interpret_solution(in_constr, constrs, alpha_value, reverse_vars_map, sol)
FunctionSpec interpret_solution_operation();

}  // namespace plovarix
