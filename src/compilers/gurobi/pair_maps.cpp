// Variable pair maps: for each variable the solver binaries [is 0, is 1],
// whose sum the model keeps at 1, named after the values they belong to.
#include "compilers/gurobi/gurobi.h"
#include "constraints/shared_operations.h"
#include "gadgets/gadgets.h"
#include "support/gurobipy.h"

namespace plovarix {
namespace {

// "x4_010" and "nx4_010" for variable 4 under the values (0, 1, 0).
nb::dict make_pairs(nb::handle variables, nb::handle model, nb::handle value_tuple) {
    // The %d needs integer variables.
    nb::handle is_one_name = interned<"x%d_%s">(), is_zero_name = interned<"nx%d_%s">();
    nb::object suffix = joined_texts(value_tuple, "");
    nb::object binary = grb().attr("BINARY");
    nb::object add_var = model.attr("addVar"), add_constr = model.attr("addConstr");
    nb::object total = nb::float_(1.0);
    nb::dict x2gb;
    for (nb::handle var : variables) {
        nb::object name_values = nb::make_tuple(var, suffix);
        nb::object is_one = add_var(nb::arg("vtype") = binary,
                                    nb::arg("name") = steal_checked(PyUnicode_Format(is_one_name.ptr(), name_values.ptr())));
        nb::object is_zero = add_var(nb::arg("vtype") = binary,
                                     nb::arg("name") = steal_checked(PyUnicode_Format(is_zero_name.ptr(), name_values.ptr())));
        // With two binaries, a sum of 1 means exactly one of them is 1, so the pair always stands
        // for one definite value of the variable.
        add_constr(comparison(is_one + is_zero, total, Py_EQ));
        nb::list pair;
        // The order matters, not the order of creation: pair[v] is the binary that is 1 when the
        // variable has value v, and the fixing of inputs below relies on index 1.
        pair.append(is_zero);
        pair.append(is_one);
        // A variable given twice would keep only its later pair; the earlier binaries would stay
        // in the model.
        x2gb[var] = pair;
    }
    return x2gb;
}

}  // namespace

// The values serve only to name the binaries. Nothing fixes them, so the solver is free to pick
// the auxiliary assignment that reaches the bound. Reification calls this once per input
// assignment that must reach its bound, which gives each one its own choice.
nb::object map_auxs_to_gurobi(nb::handle auxs, nb::handle model, nb::handle value_tuple) {
    return make_pairs(auxs, model, value_tuple);
}

// Makes pairs for all of xvars, then pins those of the input constraint to value_tuple; other
// variables stay free. Every variable of in_constr must be in xvars, or the lookup in x2gb raises
// KeyError.
nb::object get_x2gb_and_fix_in_constr_value_tuple(nb::handle xvars, nb::handle in_constr,
                                                  nb::handle value_tuple, nb::handle model) {
    nb::dict x2gb = make_pairs(xvars, model, value_tuple);
    nb::object input_xvars = in_constr.attr("get_vars")();
    nb::object assignment = get_assignment(input_xvars, value_tuple);
    nb::object add_constr = model.attr("addConstr");
    // Fixing the "is 1" binary is enough, as the pair's sum settles the other: for value 0,
    // x2gb[var][1] is 0 and x2gb[var][0] must be 1.
    for (nb::handle var : input_xvars)
        add_constr(comparison(x2gb[var][1], assignment[var], Py_EQ));
    return x2gb;
}

}  // namespace plovarix
