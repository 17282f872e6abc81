// main: one command-line compile, from the options to the printed gadget.
#include "cli/cli.h"
#include "cli/early_ends.h"
#include "compilers/stopping.h"
#include "support/interpreter_exit.h"

namespace plovarix {
namespace {

void compile_and_show(nb::handle args) {
    nb::object options = cli_name("parse_args")(args);
    nb::object clause = cli_name("Clause");

    // Literals 1 to k: an input clause size of 3 gives range(1, 4), hence the literals 1, 2 and 3.
    nb::object literals = builtin<"range">()(1, options.attr("input_clause_size") + nb::int_(1));
    nb::object input_clause = clause(list_of(literals));
    nb::list out_description;
    out_description.append(nb::make_tuple(clause, 2));
    out_description.append(nb::make_tuple(clause, 1));
    nb::object out_restrictions = cli_name("create_refinements")(options);

    nb::dict settings;
    settings["out_structure_constrs"] = out_restrictions;
    settings["alpha_lb"] = options.attr("alpha_lb");
    settings["alpha_ub"] = options.attr("alpha_ub");
    settings["minimize_alpha"] = true;
    settings["strict_gadget"] = true;
    settings["float_weights"] = !truthy(options.attr("integer_weights"));
    settings["max_auxs"] = options.attr("max_auxs");
    settings["decimal_precision"] = 1;
    settings["seed"] = options.attr("seed");
    // Merged last, so a back end's value wins over a common setting of the same name. The whole
    // dict becomes the keyword arguments of generate.
    for (auto [name, value] : nb::borrow<nb::dict>(options.attr("compiler_params")))
        settings[name] = value;
    nb::object generate = options.attr("compiler").attr("generate");
    nb::object gadget = steal_checked(PyObject_Call(
        generate.ptr(), nb::make_tuple(input_clause, out_description).ptr(), settings.ptr()));
    // Asked before the test for None: a stopped solve may also give no gadget, and the stop has to
    // surface as its error, not as an ordinary return.
    check_for_stop();
    if (gadget.is_none())
        return;  // the back end has said so in its own words

    auto [is_gadget, is_strict] = unpack<2>(gadget.attr("show_assignment_values")());
    print_line("Is valid gadget? " + utf8_str(is_gadget));
    print_line("Is strict gadget? " + utf8_str(is_strict));
    gadget.attr("show")();
}

}  // namespace

void cli_main(nb::handle args) {
    // Declared before ends and so destroyed after it: it still stands while the takeover is
    // undone.
    CompileUnderWay compile;
    EarlyEnds ends;
    try {
        compile_and_show(args);
        // Output still buffered meets a closed pipe here, inside the run.
        import("sys").attr("stdout").attr("flush")();
    } catch (nb::python_error &error) {
        ends.take(error);
        // Raises the stop's error, if there is one, in place of the error caught. The throw below
        // is reached only when finish returns, and then passes the caught error on unchanged.
        ends.finish();
        throw;
    }
    ends.finish();
}

}  // namespace plovarix
