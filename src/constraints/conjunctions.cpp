// CNF and Clauses: conjunctions of member constraints.
#include "constraints/further_kinds.h"
#include "constraints/shared_operations.h"
#include "support/gurobipy.h"

namespace plovarix {
namespace {

nb::object cnf_text(nb::handle self) { return joined_texts(relation_of(self), ", "); }

nb::object clauses_text(nb::handle self) { return joined_texts(relation_of(self), " AND "); }

// Every variable any member lists, once each.
nb::object get_vars(nb::handle self) {
    nb::object variables = steal_checked(PySet_New(nullptr));
    for (nb::handle member : relation_of(self))
        for (nb::handle var : member.attr("get_vars")())
            check_status(PySet_Add(variables.ptr(), var.ptr()));
    return list_of(variables);
}

nb::object get_arity(nb::handle self) { return nb::int_(nb::len(self.attr("get_vars")())); }

// 0 at the first falsified member, else 2 if one is undetermined, else 1.
nb::object get_truth_value(nb::handle self, nb::handle assignment) {
    bool undetermined = false;
    for (nb::handle member : relation_of(self)) {
        nb::object tv = member.attr("get_truth_value")(assignment);
        if (tv.equal(nb::int_(0)))
            return nb::int_(0);
        if (tv.equal(nb::int_(2)))
            undetermined = true;
    }
    return nb::int_(undetermined ? 2 : 1);
}

// b == 1 exactly when every member's reification is 1. The assignment, when
// given, goes on to the members; when they all settle, so does the CNF.
nb::object cnf_reify(nb::handle self, nb::handle x2gb, nb::handle gb_model, nb::handle assignment) {
    nb::object members = relation_of(self);
    nb::object expr = nb::int_(0);
    for (nb::handle member : members)
        expr += assignment.is_none() ? member.attr("reify")(x2gb, gb_model)
                                     : member.attr("reify")(x2gb, gb_model, assignment);
    nb::object n = nb::int_(nb::len(members));
    if (PyLong_Check(expr.ptr()))
        return nb::int_(expr.equal(n) ? 1 : 0);
    nb::object b = new_binary(gb_model);
    gb_model.attr("addConstr")(comparison(b, nb::int_(1), Py_EQ) >> comparison(expr, n, Py_EQ));
    // At most n - 1: the members are 0/1, and the solver takes no strict bound.
    gb_model.attr("addConstr")(comparison(b, nb::int_(0), Py_EQ) >> comparison(expr, n - nb::int_(1), Py_LE));
    return b;
}

}  // namespace

nb::object define_cnf(nb::handle constraint) {
    return define_kind(constraint, "CNF", "Represents a conjunction of clauses.",
                       {.text = cnf_text,
                        .reify = cnf_reify,
                        .get_arity = get_arity,
                        .get_vars = get_vars,
                        .get_truth_value = get_truth_value,
                        .gen_constraints_from_vars = generates_none});
}

nb::object define_clauses(nb::handle constraint) {
    return define_kind(constraint, "Clauses", "Represents a conjunction of constraints.",
                       {.text = clauses_text,
                        .reify = reifies_to_none,
                        .get_arity = get_arity,
                        .get_vars = get_vars,
                        .get_truth_value = get_truth_value,
                        .gen_constraints_from_vars = generates_none});
}

}  // namespace plovarix
