// GurobiPlovarix.generate, the entry of the MIP back end, and
// _extract_gadget, which reads the optimal gadget from the solution.
#include "compilers/gurobi/gurobi.h"
#include "compilers/gurobi/optimize.h"
#include "compilers/gurobi/optimizer_sigint.h"
#include "compilers/gurobi/settings.h"
#include "gadgets/gadgets.h"
#include "support/gurobipy.h"
#include "support/interpreter_exit.h"

#include <string>

namespace plovarix {

namespace {

// Parameters can hold credentials, which the printed line must not show.
bool is_secret(nb::handle name) {
    std::string lower = utf8_str(nb::str(name).attr("lower")());
    for (const char *word : {"password", "secret", "token"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

// Set on the default environment, so they hold for every later model too.
void set_default_parameters(nb::handle parameters) {
    print_line("Executing with config:");
    nb::object set_param = gurobipy().attr("setParam");
    for (nb::handle entry : parameters.attr("items")()) {
        auto [name, value] = unpack<2>(entry);
        print_line(utf8_str(name) + ": " + (is_secret(name) ? "********" : utf8_str(value)));
        set_param(name, value);
    }
}

// A 0/1 variable that the solver counts as integral may stray from 0 or 1
// by the integrality tolerance, and a big-M row then releases alpha_ub
// times that tolerance of the bound it holds: enough of it, and the solver
// reaches bounds it has not met and returns a gadget that is none. Each
// bound to be reached is held by one selector (expand_all), or by the
// products of all the candidates. The release must stay below 1, the
// default gap: alpha_ub * IntFeasTol * holders < 1. The tolerance is the
// model's, once gurobi_parameters are in force.
void refuse_unservable_alpha_ub(nb::handle model, nb::handle c2w, nb::handle config) {
    nb::object tolerance = model.attr("Params").attr("IntFeasTol");
    nb::object alpha_ub = config.attr("alpha_ub");
    bool by_selectors = truthy(config.attr("expand_all"));
    nb::object holders = nb::int_(by_selectors ? 1 : nb::len(c2w));
    nb::object release = alpha_ub * tolerance * holders;
    if (!(release >= nb::int_(1)))
        return;
    nb::object largest = steal_checked(PyNumber_TrueDivide(nb::int_(1).ptr(), (tolerance * holders).ptr()));
    std::string release_text = by_selectors ? "alpha_ub times IntFeasTol"
                                            : "alpha_ub times IntFeasTol times the " + utf8_str(holders) +
                                                  " candidates reified";
    raise(PyExc_ValueError,
          "alpha_ub " + utf8_str(alpha_ub) + " is too large for the integrality tolerance IntFeasTol " +
              utf8_str(tolerance) + ": " + release_text + " must stay below 1, so give an alpha_ub below " +
              utf8_str(format(largest, "g")) +
              ", or a smaller IntFeasTol in gurobi_parameters");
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

nb::object generate(nb::handle cls, RestArguments arguments) {
    CompileUnderWay compile;
    SettingValues<kGurobiSettings> settings(arguments);
    nb::object config = settings_record(cls, settings);
    nb::object built;
    {
        // The first parameter set or the first model starts the
        // optimizer's environment.
        SigintWaits sigint;
        if (truthy(settings.get<"gurobi_parameters">()))
            set_default_parameters(settings.get<"gurobi_parameters">());
        built = cls.attr("_generate_model")(config);
    }
    auto [model, c2w, alpha] = unpack<3>(built);
    refuse_unservable_alpha_ub(model, c2w, config);
    nb::object params = model.attr("Params");
    params.attr("outputFlag") = settings.get<"gurobi_output_flag">();
    params.attr("Threads") = settings.get<"gurobi_threads">();
    if (!settings.get<"seed">().is_none())
        params.attr("Seed") = settings.get<"seed">();
    if (truthy(settings.get<"initial_solution">()))
        start_from(model, c2w, settings.get<"initial_solution">());
    optimize(model, settings.get<"gurobi_callback">());

    nb::object optimal = grb().attr("OPTIMAL");
    if (model.attr("status").not_equal(optimal)) {
        print_line("Gadget NOT FOUND");
        return nb::none();
    }
    return cls.attr("_extract_gadget")(c2w, alpha, config);
}

// The solution is read at the precision: every weight and alpha rounded to
// it, and a weight that rounds below eps dropped. The solver meets its
// bounds only within its tolerances (a weight forced to eps can come back
// as 0.0999999993), and the bounds must be read as the weights they are
// checked against.
nb::object extract_gadget(nb::handle /*cls*/, nb::handle c2w, nb::handle alpha, nb::handle config) {
    nb::object eps = config.attr("eps"), precision = config.attr("decimal_precision");
    nb::handle round = builtin<"round">();
    auto rounded = [&](nb::handle value) {
        return steal_checked(PyNumber_Float(round(value, precision).ptr()));
    };
    nb::handle weighted_constraint = gadget_classes().weighted_constraint;
    nb::list out_constrs;
    for (nb::handle c : c2w) {
        nb::object weight = rounded(c2w[c].attr("Xn"));
        if (weight < eps)
            continue;
        out_constrs.append(weighted_constraint(weight, c));
    }
    nb::object reached = rounded(alpha.attr("Xn"));
    nb::object bounds = nb::make_tuple(reached - config.attr("alpha_gap"), reached);
    return nb::handle(gadget_classes().gadget)(config.attr("in_constr"), out_constrs,
                                               nb::arg("bounds") = bounds);
}

}  // namespace plovarix
