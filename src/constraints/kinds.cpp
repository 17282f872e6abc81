/*
 * Supplies what the constraint kinds have in common: declared types, operations over the relation
 * attribute, documentation texts, and a builder that turns a table of functions into a Python
 * class. define_kind takes the varying operations from its caller and adds the common equality and
 * hash itself. Equality compares relations, while the hash first converts a mutable relation into
 * a hashable form. The ConstraintTypes methods build on one another from the typing objects in its
 * fields, so the fields must be filled before the annotations are requested.
 */
#include "constraints/kinds.h"

#include "constraints/further_kinds.h"
#include "support/class_builder.h"

namespace plovarix {

// The record holds raw pointers, so its destruction at exit releases no Python reference at a time
// when the interpreter may already be gone.
ConstraintKinds &constraint_kinds() {
    static ConstraintKinds kinds;
    return kinds;
}

static nb::object int_type() { return nb::borrow((PyObject *) &PyLong_Type); }

nb::object ConstraintTypes::integer() const { return int_type(); }

nb::object ConstraintTypes::literals() const { return subscript(Iterable, int_type()); }

nb::object ConstraintTypes::variables() const { return subscript(Sequence, int_type()); }

// Dict takes two parameters, which subscripting passes as one tuple key.
nb::object ConstraintTypes::assignment() const {
    return subscript(Dict, nb::make_tuple(int_type(), nb::borrow((PyObject *) &PyBool_Type)));
}

nb::object ConstraintTypes::optional_assignment() const {
    return subscript(Optional, assignment());
}

nb::object ConstraintTypes::pair_map() const {
    return subscript(Dict, nb::make_tuple(int_type(), subscript(List, solver_var())));
}

nb::object ConstraintTypes::model() const { return gb.attr("Model"); }

nb::object ConstraintTypes::solver_var() const { return gb.attr("Var"); }

nb::object ConstraintTypes::same_kind_list() const { return subscript(List, Self); }

Annotations ConstraintTypes::reify_types() const {
    return {{"var_mapping", pair_map()},
            {"model", model()},
            {"assignment", optional_assignment()},
            {"return", solver_var()}};
}

Annotations ConstraintTypes::truth_value_types() const {
    return {{"assignment", assignment()}, {"return", integer()}};
}

Annotations ConstraintTypes::generation_types() const {
    return {{"vars", variables()}, {"arity", integer()}, {"return", same_kind_list()}};
}

nb::object relation_of(nb::handle constraint) { return constraint.attr("relation"); }

// PyUnicode_Join accepts only str items, so each one goes through str() first. Items 1 and -2 with
// a blank give "1 -2", and no items give an empty string.
nb::object joined_texts(nb::handle items, const char *separator) {
    nb::list texts;
    for (nb::handle item : items)
        texts.append(nb::str(item));
    return steal_checked(PyUnicode_Join(nb::str(separator).ptr(), texts.ptr()));
}

nb::object literals_text(nb::handle self) { return joined_texts(relation_of(self), " "); }

nb::object literal_count(nb::handle self) { return nb::int_(nb::len(relation_of(self))); }

nb::object literal_variables(nb::handle self) {
    nb::list vars;
    for (nb::handle lit : relation_of(self))
        vars.append(absolute(lit));
    return vars;
}

nb::object reifies_to_none(nb::handle, nb::handle, nb::handle, nb::handle) { return nb::none(); }

nb::object generates_none(nb::handle, nb::handle, nb::handle) { return nb::none(); }

nb::object same_kind_equals(nb::handle self, nb::handle other) {
    // PyObject_IsInstance returns -1 on error, which would count as true below, so the status is
    // checked first. The && keeps the relation of an unrelated object from being read.
    int same_kind = PyObject_IsInstance(other.ptr(), (PyObject *) Py_TYPE(self.ptr()));
    check_status(same_kind);
    return nb::bool_(same_kind && relation_of(self).equal(relation_of(other)));
}

// Python lists and sets cannot be hashed, so each is copied into its immutable counterpart: [1, 2]
// becomes (1, 2). Other types pass through and must be hashable themselves.
static nb::object hashable_form(nb::object relation) {
    if (PyList_Check(relation.ptr()))
        return steal_checked(PySequence_Tuple(relation.ptr()));
    if (PySet_Check(relation.ptr()) && !PyFrozenSet_Check(relation.ptr()))
        return steal_checked(PyFrozenSet_New(relation.ptr()));
    return relation;
}

nb::object kind_and_relation_hash(nb::handle self) {
    nb::object pair = nb::make_tuple(nb::handle((PyObject *) Py_TYPE(self.ptr())),
                                     hashable_form(relation_of(self)));
    Py_hash_t h = PyObject_Hash(pair.ptr());
    // CPython reserves -1 as the error result of a hash, so it cannot be mistaken for a real
    // value.
    if (h == -1)
        throw nb::python_error();
    return steal_checked(PyLong_FromSsize_t(h));
}

// Defining __eq__ alone would make a Python class unhashable, so __hash__ is added with it. reify
// may be called without an assignment, which then arrives as None. The generator is a class
// method, so it receives the class it was called on and can build instances of a subclass.
nb::object define_kind(nb::handle base, const char *name, const char *doc,
                       const KindOperations &op) {
    return ClassBuilder("plovarix.constraints", name)
        .base(base)
        .doc(doc)
        .method({"__str__", {"self"}, op.text})
        .method({"reify", {"self", "x2gb", "gb_model", {"assignment", nb::none()}}, op.reify})
        .method({"get_arity", {"self"}, op.get_arity})
        .method({"get_vars", {"self"}, op.get_vars})
        .method({"get_truth_value", {"self", "assignment"}, op.get_truth_value})
        .class_method({"gen_constraints_from_vars", {"cls", "vars", "arity"},
                       op.gen_constraints_from_vars})
        .method({"__eq__", {"self", "other"}, same_kind_equals})
        .method({"__hash__", {"self"}, kind_and_relation_hash})
        .build();
}

const char *const kDocGetArity = "Returns the arity of the constraint.";

const char *const kDocGetVars = "Returns the vars in the constraint.";

const char *const kDocGetTruthValue =
    "Given a full assignment to the vars of the constraint, return 1 if\n"
    "the constraint is satisfied, otherwise return 0.\n"
    "\n"
    "Args:\n"
    "    assignment: a map of variables to their assigned value\n"
    "\n"
    "Returns:\n"
    "    1 if the constraint is satisfied, 0 if not.";

const char *const kDocGenConstraints =
    "Generate all the possible constraints with\n"
    "the specified arity on the given set of variables.\n"
    "\n"
    "Args:\n"
    "    vars: The variables to use when generating constraints.\n"
    "    arity: The arity of the resulting constraints\n"
    "\n"
    "Returns:\n"
    "    All the possible constraints.";

// The argument completes the sentence after "b == 1 iff", so it is a phrase and not a full
// sentence.
std::string reify_doc(const char *meaning) {
    return std::string(
               "Returns b, a new boolean binary gurobi var that reifies\n"
               "the constraint, i.e, b == 1 iff ") +
           meaning +
           "\n"
           "\n"
           "Args:\n"
           "    var_mapping: a dict of propositional vars to gurobi vars\n"
           "    model: a gurobi model\n"
           "    assignment: A map of already assigned values. Allows to check if the constraint\n"
           "        is already satisfied/falsified, so we do not need to reify it.\n"
           "\n"
           "Returns:\n"
           "    A gurobi variable representing the reification";
}

}  // namespace plovarix
