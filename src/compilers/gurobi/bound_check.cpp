// For one assignment of a gadget's input variables, the best total weight
// its output constraints reach over the other variables, found by a small
// maximisation model; and verify, which is not provided.
#include "compilers/gurobi/gurobi.h"
#include "compilers/gurobi/optimize.h"
#include "support/gurobipy.h"

namespace plovarix {

nb::object check_gadget_bounds_for_in_value_tuple(nb::handle cls, nb::handle gadget, nb::handle value_tuple) {
    nb::object xvars = gadget.attr("get_xvars")();
    nb::object model = gurobipy().attr("Model")();
    nb::object x2gb = cls.attr("_get_x2gb_and_fix_in_constr_value_tuple")(
        xvars, gadget.attr("in_constr"), value_tuple, model);
    nb::object expr = nb::int_(0);
    for (nb::handle weighted : gadget.attr("out_constrs")) {
        nb::object weight = weighted.attr("weight");
        expr += weight * weighted.attr("constraint").attr("reify")(x2gb, model);
    }
    model.attr("update")();
    nb::object params = model.attr("Params");
    params.attr("outputFlag") = 0;
    params.attr("Threads") = 1;
    model.attr("setObjective")(expr, grb().attr("MAXIMIZE"));
    optimize(model, nb::none());
    nb::object best = model.attr("objVal");
    return nb::make_tuple(gadget.attr("beta") - best, best);
}

void verify(nb::handle, nb::handle, nb::handle) { raise(PyExc_NotImplementedError, "WIP"); }

}  // namespace plovarix
