// Parity2, Parity3 and Cut: exclusive ors of literals with a required parity.
#include "constraints/clause.h"
#include "constraints/further_kinds.h"
#include "constraints/kind_registry.h"
#include "constraints/shared_operations.h"
#include "support/class_builder.h"
#include "support/gurobipy.h"


namespace plovarix {
namespace {

// The first `count` items of the relation, filled into a %-format.
nb::object formatted(nb::handle self, const char *format, Py_ssize_t count) {
    nb::object relation = relation_of(self);
    nb::list items;
    for (Py_ssize_t i = 0; i < count; ++i)
        items.append(steal_checked(PySequence_GetItem(relation.ptr(), i)));
    // A list would count as a single argument for %, hence the tuple. The relation [1, -2, 1] with
    // three items gives "1 xor -2 = 1"; a relation shorter than count fails earlier, in
    // PySequence_GetItem.
    return steal_checked(PyUnicode_Format(python_str(format).ptr(), nb::tuple(items).ptr()));
}

// The leading items of the relation: the literals, as stored.
nb::object leading(nb::handle self, Py_ssize_t count) {
    nb::object relation = relation_of(self);
    nb::object head = steal_checked(PySequence_GetSlice(relation.ptr(), 0, count));
    return list_of(head);
}

// Expects values of 0 or 1, so callers deal with 2 beforehand. A parity that is neither 0 nor 1
// gives false.
bool holds_parity(int tv1, int tv2, nb::handle parity) {
    return (tv1 != tv2 && parity.equal(nb::int_(1))) || (tv1 == tv2 && parity.equal(nb::int_(0)));
}

nb::object parity2_text(nb::handle self) { return formatted(self, "%d xor %d = %d", 3); }

nb::object parity3_text(nb::handle self) { return formatted(self, "%d xor %d xor %d = %d", 4); }

nb::object cut_text(nb::handle self) { return formatted(self, "%d cut %d", 2); }

nb::object arity_two(nb::handle) { return nb::int_(2); }

nb::object arity_three(nb::handle) { return nb::int_(3); }

nb::object parity2_vars(nb::handle self) { return leading(self, 2); }

nb::object parity3_vars(nb::handle self) { return leading(self, 3); }

nb::object parity2_truth_value(nb::handle self, nb::handle assignment) {
    auto [lit1, lit2, parity] = unpack<3>(relation_of(self));
    int tv1 = lit_truth_value(lit1, assignment[absolute(lit1)]);
    int tv2 = lit_truth_value(lit2, assignment[absolute(lit2)]);
    // 2 means undecided, and one undecided literal is enough to leave an exclusive or open. With
    // [1, -2, 1] and both variables true, the values are 1 and 0; they differ as parity 1 demands,
    // so the result is 1.
    if (tv1 == 2 || tv2 == 2)
        return nb::int_(2);
    return nb::int_(holds_parity(tv1, tv2, parity) ? 1 : 0);
}

// The count of true literals modulo 2 against the last item, as a truth value.
nb::object parity3_truth_value(nb::handle self, nb::handle assignment) {
    nb::object relation = relation_of(self);
    Py_ssize_t n = (Py_ssize_t) nb::len(relation);
    long num = 0;
    // The bound stops before the last item, which is the parity. For [1, 2, 3, 0] with values 1, 1
    // and 0, num is 2, and 2 % 2 matches the 0.
    for (Py_ssize_t i = 0; i + 1 < n; ++i) {
        nb::object lit = steal_checked(PySequence_GetItem(relation.ptr(), i));
        int tv = lit_truth_value(lit, assignment[absolute(lit)]);
        if (tv == 2)
            return nb::int_(2);
        num += tv;
    }
    nb::object last = steal_checked(PySequence_GetItem(relation.ptr(), n - 1));
    return nb::bool_(nb::int_(num % 2).equal(last));
}

// A literal's 0/1 term: its value when the assignment decides it, else the
// solver binary of its variable (1 - it for a negative literal).
nb::object literal_term(nb::handle lit, nb::handle x2gb, nb::handle assignment) {
    nb::object var = absolute(lit);
    if (truthy(assignment) && contains(assignment, var)) {
        int tv = lit_truth_value(lit, assignment[var]);
        if (tv != 2)
            return nb::int_(tv);
    }
    // Reached only for an undecided variable, so a decided one needs no entry in x2gb.
    nb::object is_one = x2gb[var][1];
    return lit < nb::int_(0) ? nb::int_(1) - is_one : is_one;
}

// b, tied to the exclusive or of the two literal terms by b == E (parity 1)
// or 1 - b == E, E = -2 t1 t2 + t1 + t2.
nb::object parity2_reify(nb::handle self, nb::handle x2gb, nb::handle gb_model, nb::handle assignment) {
    auto [lit1, lit2, parity] = unpack<3>(relation_of(self));
    // When the assignment settles both literals the answer is a plain number, and the model gains
    // neither a variable nor a constraint. This has to come before new_binary.
    if (truthy(assignment) && contains(assignment, absolute(lit1)) &&
        contains(assignment, absolute(lit2))) {
        nb::object tv = self.attr("get_truth_value")(assignment);
        if (!tv.equal(nb::int_(2)))
            return tv;
    }
    nb::object b = new_binary(gb_model);
    nb::object t1 = literal_term(lit1, x2gb, assignment);
    nb::object t2 = literal_term(lit2, x2gb, assignment);
    // On 0/1 terms this equals the exclusive or: 1 and 0 give 0 + 1 + 0 = 1, while 1 and 1 give -2
    // + 1 + 1 = 0. With one term already a number the expression stays linear: t1 = 1 leaves 1 -
    // t2.
    nb::object e = nb::int_(-2) * t1 * t2 + t1 + t2;
    // For parity 0 the literals must agree, so e = 0 has to force b to 1, which 1 - b == e does.
    nb::object reified = parity.equal(nb::int_(1)) ? nb::object(b) : nb::int_(1) - b;
    gb_model.attr("addConstr")(comparison(reified, e, Py_EQ));
    return b;
}

// For each combination of `arity` variables, parity 1 then parity 0.
nb::object parity2_generate(nb::handle cls, nb::handle vars, nb::handle arity) {
    nb::list constraints;
    for (nb::handle chosen : import("itertools").attr("combinations")(vars, arity)) {
        for (int parity : {1, 0}) {
            // Each parity needs its own list; appending twice to one would give [1, 2, 1, 0]
            // instead of [1, 2, 1] and [1, 2, 0].
            nb::list relation = list_of(chosen);
            relation.append(nb::int_(parity));
            constraints.append(cls(relation));
        }
    }
    return constraints;
}

// Passes [u, v] on as [u, v, 1], so the inherited Parity2 operations require the two to differ.
// The sum is a new list, which leaves the caller's unchanged.
void cut_init(nb::handle self, nb::handle literals) {
    nb::list parity;
    parity.append(nb::int_(1));
    nb::object relation = literals + parity;
    // super gets its class explicitly because no Python class body supplies it here, and naming
    // Cut rather than the type of self keeps a subclass from calling this initialiser again
    // without end. The registry must therefore be filled before a Cut is created.
    nb::object base = builtin<"super">()(nb::handle(constraint_kinds().cut), self);
    base.attr("__init__")(relation);
}

}  // namespace

nb::object define_parity2(nb::handle constraint) {
    return define_kind(constraint, "Parity2",
                       "Represents lit1 xor lit2 = parity, from the relation [lit1, lit2, parity].",
                       {.text = parity2_text,
                        .reify = parity2_reify,
                        .get_arity = arity_two,
                        .get_vars = parity2_vars,
                        .get_truth_value = parity2_truth_value,
                        .gen_constraints_from_vars = parity2_generate});
}

nb::object define_parity3(nb::handle constraint) {
    return define_kind(constraint, "Parity3",
                       "Represents l1 xor l2 xor l3 = parity, from the relation [l1, l2, l3, parity].",
                       {.text = parity3_text,
                        .reify = reifies_to_none,
                        .get_arity = arity_three,
                        .get_vars = parity3_vars,
                        .get_truth_value = parity3_truth_value,
                        .gen_constraints_from_vars = generates_none});
}

// Built directly rather than through define_kind, so that reify, the truth value, the variables,
// equality and hash are inherited from Parity2.
nb::object define_cut(nb::handle parity2) {
    return ClassBuilder("plovarix.constraints", "Cut")
        .base(parity2)
        .doc("Represents that the two variables u and v of [u, v] differ.")
        .method({"__init__", {"self", "relation"}, cut_init})
        .method({"__str__", {"self"}, cut_text})
        .class_method({"gen_constraints_from_vars", {"cls", "vars", "arity"}, generates_none})
        .build();
}

}  // namespace plovarix
