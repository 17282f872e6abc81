// CNF and Clauses: conjunctions of member constraints.
#include "constraints/further_kinds.h"

namespace plovarix {
namespace {

nb::object cnf_text(const Args &a) { return joined_texts(relation_of(a[0]), ", "); }

nb::object clauses_text(const Args &a) { return joined_texts(relation_of(a[0]), " AND "); }

// Every variable any member lists, once each.
nb::object get_vars(const Args &a) {
    nb::object variables = steal_checked(PySet_New(nullptr));
    for (nb::handle member : relation_of(a[0]))
        for (nb::handle var : member.attr("get_vars")())
            check_status(PySet_Add(variables.ptr(), var.ptr()));
    return list_of(variables);
}

nb::object get_arity(const Args &a) { return nb::int_(nb::len(a[0].attr("get_vars")())); }

// 0 at the first falsified member, else 2 if one is undetermined, else 1.
nb::object get_truth_value(const Args &a) {
    bool undetermined = false;
    for (nb::handle member : relation_of(a[0])) {
        nb::object tv = member.attr("get_truth_value")(a[1]);
        if (tv.equal(nb::int_(0)))
            return nb::int_(0);
        if (tv.equal(nb::int_(2)))
            undetermined = true;
    }
    return nb::int_(undetermined ? 2 : 1);
}

// b == 1 exactly when every member's reification is 1. The assignment, when
// given, goes on to the members; when they all settle, so does the CNF.
nb::object cnf_reify(const Args &a) {
    nb::handle self = a[0], x2gb = a[1], gb_model = a[2], assignment = a[3];
    nb::object members = relation_of(self);
    nb::object expr = nb::int_(0);
    for (nb::handle member : members)
        expr += assignment.is_none() ? member.attr("reify")(x2gb, gb_model)
                                     : member.attr("reify")(x2gb, gb_model, assignment);
    nb::object n = nb::int_(nb::len(members));
    if (PyLong_Check(expr.ptr()))
        return nb::int_(expr.equal(n) ? 1 : 0);
    nb::object b = new_binary(gb_model);
    gb_model.attr("addConstr")(compare(b, nb::int_(1), Py_EQ) >> compare(expr, n, Py_EQ));
    // At most n - 1: the members are 0/1, and the solver takes no strict bound.
    gb_model.attr("addConstr")(compare(b, nb::int_(0), Py_EQ) >> compare(expr, n - nb::int_(1), Py_LE));
    return b;
}

}  // namespace

nb::object define_cnf(nb::handle constraint) {
    return define_kind(constraint, "CNF", "Represents a conjunction of clauses.",
                       {cnf_text, cnf_reify, get_arity, get_vars, get_truth_value, gives_none});
}

nb::object define_clauses(nb::handle constraint) {
    return define_kind(constraint, "Clauses", "Represents a conjunction of constraints.",
                       {clauses_text, gives_none, get_arity, get_vars, get_truth_value, gives_none});
}

}  // namespace plovarix
