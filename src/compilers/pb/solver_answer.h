// Reading a PB solver's answer in the output format of the PB competition:
// the last "s" line's status, the last "o" line's objective value, and the
// assignment of all "v" lines.
#pragma once

#include "support/python.h"

namespace plovarix {

// (status, opt, solution), each None when no line of its kind came.
nb::object parse_solver_answer(nb::handle output);

}  // namespace plovarix
