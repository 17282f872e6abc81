// The constraint classes as the rest of the library reaches them.
#pragma once

#include "support/python.h"

namespace plovarix {

// Set once `plovarix.constraints` has defined its classes, which it does
// once per process (see submodules.h).
struct ConstraintKinds {
    PyObject *constraint = nullptr;
    PyObject *clause = nullptr;
    PyObject *cut = nullptr;
};
ConstraintKinds &constraint_kinds();

// Exactly a Clause, not a subclass: what may be evaluated natively.
inline bool is_exact_clause(nb::handle obj) {
    return (PyObject *) Py_TYPE(obj.ptr()) == constraint_kinds().clause;
}

}  // namespace plovarix
