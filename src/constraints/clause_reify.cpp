// Clause.reify: the clause's truth as a 0/1 quantity of a Gurobi model.
//
// When no literal gives a term, the model sees a clause without literals,
// which is false: the result is 0 and the model is left alone.
#include "constraints/clause.h"
#include "constraints/shared_operations.h"
#include "support/gurobipy.h"

namespace plovarix {
namespace {

bool is_positive(nb::handle lit) { return lit > nb::int_(0); }

// A new binary b with b == 1 exactly when `expr`, a sum of 0/1 terms, is at
// least 1.
nb::object tie_new_binary(nb::handle model, nb::handle expr) {
    nb::object one = nb::int_(1), zero = nb::int_(0);
    nb::object b = new_binary(model);
    model.attr("addConstr")(comparison(b, one, Py_EQ) >> comparison(expr, one, Py_GE));
    model.attr("addConstr")(comparison(b, zero, Py_EQ) >> comparison(expr, zero, Py_LE));
    return b;
}

nb::object reify_under(nb::handle self, nb::handle var_mapping, nb::handle model,
                       nb::handle assignment) {
    nb::object is_sat = self.attr("get_truth_value")(assignment);
    if (is_sat.not_equal(nb::int_(2)))
        return is_sat;
    nb::list lits;
    for (nb::handle lit : relation_of(self)) {
        nb::object var = absolute(lit);
        if (contains(var_mapping, var))
            lits.append(var_mapping[var][is_positive(lit) ? 1 : 0]);
    }
    if (nb::len(lits) == 0)
        return nb::int_(0);
    if (nb::len(lits) == 1)
        return lits[0];
    nb::object expr = nb::int_(0);
    for (nb::handle term : lits)
        expr = expr + term;
    return tie_new_binary(model, expr);
}

nb::object reify_unassigned(nb::handle self, nb::handle var_mapping, nb::handle model) {
    nb::object expr = nb::int_(0);
    nb::object one = nb::int_(1);
    bool has_terms = false;
    for (nb::handle lit : relation_of(self)) {
        nb::object is_one = var_mapping[absolute(lit)][1];
        if (lit < nb::int_(0))
            expr += one - is_one;
        else
            expr += is_one;
        has_terms = true;
    }
    if (!has_terms)
        return nb::int_(0);
    return tie_new_binary(model, expr);
}

}  // namespace

nb::object clause_reify(nb::handle self, nb::handle var_mapping, nb::handle model, nb::handle assignment) {
    if (truthy(assignment))
        return reify_under(self, var_mapping, model, assignment);
    return reify_unassigned(self, var_mapping, model);
}

}  // namespace plovarix
