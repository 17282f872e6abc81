// The settings of GurobiPlovarix.generate, in the order of its parameters.
#pragma once

#include "compilers/settings.h"

namespace plovarix {

// generate fetches entries by these names at compile time, and the model builder reads the kept
// ones as attributes of the config, so a rename must reach both. The five entries written out in
// full are read by generate itself and concern the solver run, not the model. alpha_ub does more
// than cap alpha: it replaces weights_ub and is the big-M of the rows that force a bound to be
// reached, so it should not be raised freely. With expand_all and an IntFeasTol of 1e-5, an
// alpha_ub of 100000 gives a release of 1 and is refused.
inline constexpr Setting kGurobiSettings[] = {
    shared("in_constr", "the input constraint that the gadget replaces"),
    shared("out_constr_family", "List[Tuple[Any, int]]",
           "the (constraint class, arity) pairs whose constraints\n"
           "over the input and auxiliary variables are the candidate output\n"
           "constraints"),
    shared("out_structure_constrs", "Optional[List[Any]]", "restrictions on which candidates take a weight"),
    shared("max_auxs", "the number of auxiliary variables"),
    shared("first_aux_var", "the first auxiliary variable; when None, the largest\ninput variable plus 1"),
    shared("minimize_alpha", "minimize alpha if True, else beta minus alpha"),
    shared("strict_gadget", "also require that alpha - alpha_gap is reached exactly\nwhen in_constr is falsified"),
    shared("alpha_lb", "the lower bound of alpha"),
    shared("alpha_ub", "the upper bound of alpha and of every weight"),
    shared("alpha_gap", "the gap between the totals of satisfying and falsifying\nassignments"),
    shared("decimal_precision", "the number of decimal digits kept of the weights"),
    shared("float_weights", "real weights if True, whole weights otherwise"),
    shared("weights_lb", "the lower bound of a weight that is not zero"),
    shared("weights_ub", "the upper bound of the weights (alpha_ub takes its place)"),
    shared("expand_all", "encode the reached bound with one selector per auxiliary\n"
                         "assignment if True, else by reifying the candidates"),
    shared("seed", "the random seed of the solver"),
    {"gurobi_output_flag", "int", one, "the output flag of the solver", Placement::generate, Passing::keyword},
    {"gurobi_threads", "int", one, "the number of threads the solver may use", Placement::generate,
     Passing::keyword},
    {"gurobi_parameters", "Optional[Dict[str, Any]]", none,
     "further solver parameters, set on the default\nenvironment", Placement::generate, Passing::keyword},
    {"gurobi_callback", "Optional[Callable]", none, "the callback handed to the solver", Placement::generate,
     Passing::keyword},
    {"initial_solution", "Optional[Gadget]", none, "a gadget whose weights start the solver",
     Placement::generate, Passing::keyword},
};

}  // namespace plovarix
