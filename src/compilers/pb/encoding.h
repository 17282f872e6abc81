// The instance that asks a PB solver for a strict gadget with gap 1, written
// line by line as it is made. The optimisation question leaves alpha to the
// solver (one indicator per value from 0 to alpha_ub, and alpha as the
// objective); the decision question fixes it. Both offer every candidate the
// weights 0 to that bound.
#pragma once

#include "support/python.h"

#include <cstdint>

namespace plovarix {

// The coefficient that releases an interpretation from its bound: a line is
// released only while alpha stays at or below it.
constexpr int64_t kLargestAlpha = 1000000;

// `value` as a whole number; an invalid-value error naming `name` and the
// limit when it is above kLargestAlpha.
int64_t encodable_alpha(const char *name, nb::handle value);

enum class Alpha {
    chosen_by_the_solver,  // from 0 to `alpha`, minimised
    fixed,                 // at `alpha`
};

struct GadgetQuestion {
    Alpha kind;
    int64_t alpha;  // the bound, or the fixed alpha
};

// Writes the instance to the text stream `out_file` and completes the
// record's first_aux_var; returns (vars_map, constrs).
nb::object write_gadget_instance(nb::handle out_file, nb::handle config, GadgetQuestion question);

}  // namespace plovarix
