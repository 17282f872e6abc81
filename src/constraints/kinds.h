// The constraint classes as the rest of the library reaches them, and the
// declared types their operations carry.
#pragma once

#include "support/native_function.h"

namespace plovarix {

// Set once `plovarix.constraints` has defined its classes.
struct ConstraintKinds {
    PyObject *constraint = nullptr;
    PyObject *clause = nullptr;
};
ConstraintKinds &constraint_kinds();

// Exactly a Clause, not a subclass: what may be evaluated natively.
inline bool is_exact_clause(nb::handle obj) {
    return (PyObject *) Py_TYPE(obj.ptr()) == constraint_kinds().clause;
}

// The typing names the constraint module binds, and the declared types its
// operations are annotated with, evaluated when the classes are defined.
struct ConstraintTypes {
    nb::object Any, Dict, List, Sequence, Optional, Iterable, Self, gb;

    nb::object integer() const;
    nb::object literals() const;             // Iterable[int]
    nb::object variables() const;            // Sequence[int]
    nb::object assignment() const;           // Dict[int, bool]
    nb::object optional_assignment() const;  // Optional[Dict[int, bool]]
    nb::object pair_map() const;             // Dict[int, List[gb.Var]]
    nb::object model() const;                // gb.Model
    nb::object solver_var() const;           // gb.Var
    nb::object same_kind_list() const;       // List[Self]
};

// `relation`, the one field every kind has.
nb::object relation_of(nb::handle constraint);

// Documentation texts that several kinds share.
extern const char *const kDocGetArity;
extern const char *const kDocGetVars;
extern const char *const kDocGetTruthValue;
extern const char *const kDocGenConstraints;
std::string reify_doc(const char *meaning);

}  // namespace plovarix
