// The gadget model: weighted constraints, gadgets and their exhaustive check.
#pragma once

#include "support/native_function.h"

namespace plovarix {

// Set once `plovarix.gadgets` has defined its classes, which it does once
// per process (see submodules.h).
struct GadgetClasses {
    PyObject *weighted_constraint = nullptr;
    PyObject *gadget = nullptr;
};
GadgetClasses &gadget_classes();

// _get_assignment(variables, values): pairs the two position by position.
nb::object get_assignment(nb::handle variables, nb::handle values);

nb::object define_weighted_constraint();
nb::object define_gadget();

// Gadget.show_assignment_values: prints the check table and returns
// (is_gadget, is_strict).
nb::object show_assignment_values(nb::handle self);

}  // namespace plovarix
