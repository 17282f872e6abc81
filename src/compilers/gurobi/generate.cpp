// GurobiPlovarix.generate, the entry of the MIP back end, and
// _extract_gadget, which reads the optimal gadget from the solution.
#include "compilers/gurobi/gurobi.h"
#include "gadgets/gadgets.h"

#include <string>

namespace plovarix {

const char *const kDocGenerate =
    "Compile a gadget\n"
    "\n"
    "Args:\n"
    "    in_constr: the input constraint that the gadget replaces\n"
    "    out_constr_family: the (constraint class, arity) pairs whose constraints\n"
    "        over the input and auxiliary variables are the candidate output\n"
    "        constraints\n"
    "    out_structure_constrs: restrictions on which candidates take a weight\n"
    "    max_auxs: the number of auxiliary variables\n"
    "    first_aux_var: the first auxiliary variable; when None, the largest\n"
    "        input variable plus 1\n"
    "    minimize_alpha: minimize alpha if True, else beta minus alpha\n"
    "    strict_gadget: also require that alpha - alpha_gap is reached exactly\n"
    "        when in_constr is falsified\n"
    "    alpha_lb: the lower bound of alpha\n"
    "    alpha_ub: the upper bound of alpha and of every weight\n"
    "    alpha_gap: the gap between the totals of satisfying and falsifying\n"
    "        assignments\n"
    "    decimal_precision: the number of decimal digits kept of the weights\n"
    "    float_weights: real weights if True, whole weights otherwise\n"
    "    weights_lb: the lower bound of a weight that is not zero\n"
    "    weights_ub: the upper bound of the weights (alpha_ub takes its place)\n"
    "    expand_all: encode the reached bound with one selector per auxiliary\n"
    "        assignment if True, else by reifying the candidates\n"
    "    seed: the random seed of the solver\n"
    "    gurobi_output_flag: the output flag of the solver\n"
    "    gurobi_threads: the number of threads the solver may use\n"
    "    gurobi_parameters: further solver parameters, set on the default\n"
    "        environment\n"
    "    gurobi_callback: the callback handed to the solver\n"
    "    initial_solution: a gadget whose weights start the solver\n"
    "\n"
    "Returns:\n"
    "    An optimal gadget if found, None otherwise";

namespace {

// Where generate's own settings follow the record's fields in its arguments.
enum Argument : size_t {
    kSeed = 1 + kConfigFieldCount,
    kOutputFlag,
    kThreads,
    kParameters,
    kCallback,
    kInitialSolution,
};

// Parameters can hold credentials, which the printed line must not show.
bool is_secret(nb::handle name) {
    std::string lower = text_of(nb::str(name).attr("lower")());
    for (const char *word : {"password", "secret", "token"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

// Set on the default environment, so they hold for every later model too.
void set_default_parameters(nb::handle parameters) {
    print_line("Executing with config:");
    nb::object set_param = import("gurobipy").attr("setParam");
    for (nb::handle entry : parameters.attr("items")()) {
        auto [name, value] = unpack<2>(entry);
        print_line(text_of(name) + ": " + (is_secret(name) ? "********" : text_of(value)));
        set_param(name, value);
    }
}

// Every weight starts at 0 unless the gadget gives it a weight.
void start_from(nb::handle model, nb::handle c2w, nb::handle gadget) {
    model.attr("NumStart") = 1;
    model.attr("update")();
    model.attr("params").attr("StartNumber") = 0;
    for (nb::handle w : c2w.attr("values")())
        w.attr("Start") = 0;
    for (nb::handle weighted : gadget.attr("out_constrs")) {
        nb::object weight = weighted.attr("weight");
        c2w[weighted.attr("constraint")].attr("Start") = weight;
    }
}

}  // namespace

nb::object generate(const Args &a) {
    nb::handle cls = a[0];
    nb::dict fields;
    for (size_t i = 0; i < kConfigFieldCount; ++i)
        fields[kConfigFields[i].name] = a[1 + i];
    nb::object config = steal_checked(
        PyObject_Call(cls.attr("_Config").ptr(), nb::tuple().ptr(), fields.ptr()));
    if (truthy(a[kParameters]))
        set_default_parameters(a[kParameters]);

    auto [model, c2w, alpha] = unpack<3>(cls.attr("_generate_model")(config));
    nb::object params = model.attr("Params");
    params.attr("outputFlag") = a[kOutputFlag];
    params.attr("Threads") = a[kThreads];
    if (!a[kSeed].is_none())
        params.attr("Seed") = a[kSeed];
    if (truthy(a[kInitialSolution]))
        start_from(model, c2w, a[kInitialSolution]);
    model.attr("optimize")(a[kCallback]);

    nb::object optimal = import("gurobipy").attr("GRB").attr("OPTIMAL");
    if (model.attr("status").not_equal(optimal)) {
        print_line("Gadget NOT FOUND");
        return nb::none();
    }
    return cls.attr("_extract_gadget")(c2w, alpha, config);
}

// Weights below eps are dropped; the others are rounded to the precision.
// The bounds keep alpha's value unrounded.
nb::object extract_gadget(const Args &a) {
    nb::handle c2w = a[1], alpha = a[2], config = a[3];
    nb::object eps = config.attr("eps"), precision = config.attr("decimal_precision");
    nb::object round = import_from("builtins", "round");
    nb::handle weighted_constraint = gadget_classes().weighted_constraint;
    nb::list out_constrs;
    for (nb::handle c : c2w) {
        nb::object value = c2w[c].attr("Xn");
        if (value < eps)
            continue;
        nb::object weight = steal_checked(PyNumber_Float(round(value, precision).ptr()));
        out_constrs.append(weighted_constraint(weight, c));
    }
    nb::object reached = alpha.attr("Xn");
    nb::object bounds = nb::make_tuple(reached - config.attr("alpha_gap"), reached);
    return nb::handle(gadget_classes().gadget)(config.attr("in_constr"), out_constrs,
                                               nb::arg("bounds") = bounds);
}

}  // namespace plovarix
