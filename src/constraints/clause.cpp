// Clause: the disjunction of a set of literals.
//
// A clause lists its literals in the iteration order of its frozenset
// `relation`; every operation below walks them in that order.
#include "constraints/clause.h"

#include "constraints/kind_registry.h"
#include "constraints/shared_docs.h"
#include "constraints/shared_operations.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

const char *const kDoc =
    "Represents a disjunction of literals.\n"
    "\n"
    "Example: Clause([-var1,var2,var3]) represents clause (not var1 or var2 or var3)";

// Values without an exact 64-bit reading fall back to Python's ==, so 1.0 still equals 1.
bool equals_int(nb::handle value, long number) {
    if (auto v = exact_int64(value))
        return *v == number;
    return value.equal(nb::int_(number));
}

// The sign of a literal: -1 below 0, 1 above 0, 0 otherwise.
int sign_of(nb::handle lit) {
    // For -3 this is 0 - 1 = -1, for 7 it is 1 - 0 = 1.
    if (auto v = exact_int64(lit))
        return (*v > 0) - (*v < 0);
    nb::int_ zero(0);
    if (lit < zero)
        return -1;
    return lit > zero ? 1 : 0;
}

// The frozenset drops duplicates, so [1, 1, -2] keeps two literals, while 1 and -1 may stand side
// by side. A literal 0 has no sign to negate and is refused before the base stores the relation.
void init(nb::handle self, nb::handle relation) {
    nb::object literals = steal_checked(PyFrozenSet_New(relation.ptr()));
    for (nb::handle lit : literals)
        if (equals_int(lit, 0))
            raise(PyExc_ValueError, "Clause has literal 0");
    // A native function has no class cell for a bare super(), so the class is named through the
    // registry, which must hold Clause before the first instance is made.
    nb::object base = builtin<"super">()(nb::handle(constraint_kinds().clause), self);
    base.attr("__init__")(literals);
}

// Goes through str(), so a subclass that overrides __str__ changes its repr as well.
nb::object debug_text(nb::handle self) { return nb::str(self); }

// One true literal settles the clause as 1, whatever is undecided. It is 0 only when all literals
// are false: for {1, -2}, the assignment {1: 0} counts one of two and gives 2, and adding 2: 1
// gives 0. An empty clause compares 0 with 0 and is false.
nb::object get_truth_value(nb::handle self, nb::handle assignment) {
    nb::object literals = relation_of(self);
    Py_ssize_t false_counter = 0;
    for (nb::handle lit : literals) {
        nb::object var = absolute(lit);
        // An unassigned variable counts as undecided: it is not added to the false ones, so the
        // clause cannot come out as 0.
        if (!contains(assignment, var))
            continue;
        int tv = lit_truth_value(lit, assignment[var]);
        if (tv == 1)
            return nb::int_(1);
        if (tv == 0)
            ++false_counter;
    }
    return nb::int_(false_counter == (Py_ssize_t) nb::len(literals) ? 0 : 2);
}

nb::object get_lit_truth_value(nb::handle lit, nb::handle value) { return nb::int_(lit_truth_value(lit, value)); }

// Lists every sign pattern over every choice of `arity` positions: three variables at arity 2 give
// 3 * 4 = 12 clauses. Arity 0 gives one clause without literals, and an arity above the number of
// variables gives an empty list.
nb::object gen_constraints_from_vars(nb::handle cls, nb::handle vars, nb::handle arity) {
    nb::object positions = builtin<"range">()(nb::len(vars));
    nb::object choices = import("itertools").attr("combinations")(positions, arity);
    nb::list constraints;
    for (nb::handle indexs : choices) {
        size_t n = nb::len(indexs);
        // 2**63 sign patterns are already more than a list can hold.
        if (n >= 63)
            raise(PyExc_ValueError, "Cannot list the clauses of arity " + std::to_string(n) +
                                        ": there are 2**" + std::to_string(n) +
                                        " of them over each choice of variables");
        // The variables are fetched once per choice and shared by its patterns. They are read by
        // position, so vars must be a sequence.
        std::vector<nb::object> chosen;
        for (size_t i = 0; i < n; ++i)
            chosen.push_back(steal_checked(PySequence_GetItem(
                vars.ptr(), PyLong_AsSsize_t(PyTuple_GET_ITEM(indexs.ptr(), i)))));
        // Sign patterns count in base 2, the first position most significant;
        // a 0 digit negates.
        for (size_t pattern = 0; pattern < (size_t(1) << n); ++pattern) {
            nb::list lits;
            for (size_t i = 0; i < n; ++i) {
                bool positive = (pattern >> (n - 1 - i)) & 1;
                lits.append(positive ? chosen[i] : -chosen[i]);
            }
            // Built through cls, so a subclass lists clauses of its own kind.
            constraints.append(cls(lits));
        }
    }
    return constraints;
}

}  // namespace

// Undecided is tested before the sign, so a value of 2 gives 2 for any literal. Otherwise -3 with
// value 0 gives 1 and -3 with value 1 gives 0; a value that is none of 0, 1 and 2 makes the
// literal false.
int lit_truth_value(nb::handle lit, nb::handle value) {
    if (equals_int(value, 2))
        return 2;
    int sign = sign_of(lit);
    if ((sign < 0 && equals_int(value, 0)) || (sign > 0 && equals_int(value, 1)))
        return 1;
    return 0;
}

// Each abstract operation of Constraint needs an entry here, because a class that leaves one
// abstract cannot be instantiated. __eq__ and __hash__ belong together: clauses that compare equal
// must hash alike to work in sets and dicts.
nb::object define_clause(const ConstraintTypes &t, nb::handle constraint) {
    std::string reify = reify_doc("any literal in the clause is True");
    nb::object cls =
        ClassBuilder("plovarix.constraints", "Clause")
            .base(constraint)
            .doc(kDoc)
            .method({"__init__", {"self", "relation"}, init, nullptr,
                     {{"relation", t.literals()}}})
            .method({"__str__", {"self"}, literals_text})
            .method({"__repr__", {"self"}, debug_text})
            .method({"reify",
                     {"self", "var_mapping", "model", {"assignment", nb::none()}},
                     clause_reify,
                     reify.c_str(),
                     t.reify_types()})
            .method({"get_arity", {"self"}, literal_count, kDocGetArity, {{"return", t.integer()}}})
            .method({"get_vars", {"self"}, literal_variables, kDocGetVars,
                     {{"return", t.variables()}}})
            .method({"get_truth_value", {"self", "assignment"}, get_truth_value,
                     kDocGetTruthValue,
                     t.truth_value_types()})
            .static_method({"get_lit_truth_value", {"lit", "value"}, get_lit_truth_value,
                            "Evaluates a literal under an assignment.",
                            {{"lit", t.integer()}, {"value", t.integer()}}})
            .class_method({"gen_constraints_from_vars",
                           {"cls", "vars", "arity"},
                           gen_constraints_from_vars,
                           kDocGenConstraints,
                           t.generation_types()})
            .method({"__eq__", {"self", "other"}, same_kind_equals})
            .method({"__hash__", {"self"}, kind_and_relation_hash})
            .build();
    return cls;
}

}  // namespace plovarix
