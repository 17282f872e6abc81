// The typing names the constraint module binds and the declared types of
// the constraints' operations.
#pragma once

#include "support/native_function.h"

namespace plovarix {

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

    // The declared types of the interface's operations.
    Annotations reify_types() const;
    Annotations truth_value_types() const;
    Annotations generation_types() const;
};

}  // namespace plovarix
