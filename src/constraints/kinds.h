// The constraint classes as the rest of the library reaches them, and the
// declared types their operations carry.
#pragma once

#include "support/native_function.h"

namespace plovarix {

// Set once `plovarix.constraints` has defined its classes.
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

// `relation`, the one field every kind has.
nb::object relation_of(nb::handle constraint);

// Equality and hash of every kind: equal when the other object is an
// instance of the receiver's class with an equal relation; the hash is that
// of the pair (class, relation), a list relation hashed as a tuple and a set
// as a frozenset, so that equal constraints hash alike.
nb::object same_kind_equals(nb::handle self, nb::handle other);
nb::object kind_and_relation_hash(nb::handle self);

// " ".join(str(item) for item in items), with any separator.
nb::object joined_texts(nb::handle items, const char *separator);

// Operations of the kinds whose relation is a collection of literals: the
// literals joined by blanks, their number, and their variables in order
// (one entry per literal).
nb::object literals_text(nb::handle self);
nb::object literal_count(nb::handle self);
nb::object literal_variables(nb::handle self);

// The operations a kind has but does nothing with: they give None.
nb::object reifies_to_none(nb::handle self, nb::handle x2gb, nb::handle gb_model, nb::handle assignment);
nb::object generates_none(nb::handle cls, nb::handle vars, nb::handle arity);

// Clause.get_lit_truth_value, for the kinds that read single literals.
int lit_truth_value(nb::handle lit, nb::handle value);

// Documentation texts that several kinds share.
extern const char *const kDocGetArity;
extern const char *const kDocGetVars;
extern const char *const kDocGetTruthValue;
extern const char *const kDocGenConstraints;
std::string reify_doc(const char *meaning);

}  // namespace plovarix
