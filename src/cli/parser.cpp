// parse_args: the options of `sat-to-max2sat` and the chosen back end's own
// settings.
#include "cli/cli.h"

namespace plovarix {
namespace {

// Run as `python -m plovarix.cli`, usage texts show that command; started
// any other way, the program's own name (argparse's default).
nb::object program_name() {
    nb::object sys = import("sys");
    nb::object main = sys.attr("modules").attr("get")("__main__");
    nb::object spec = nb::getattr(main, "__spec__", nb::none());
    // The spec is None when a script is run by its path. Returning None then lets argparse choose
    // the name.
    if (spec.is_none() || utf8_str(nb::getattr(spec, "name", nb::none())) != "plovarix.cli")
        return nb::none();
    nb::object python = import("os.path").attr("basename")(sys.attr("executable"));
    return python_str(utf8_str(python) + " -m plovarix.cli");
}

// The `type` of --compiler: a word of the compiler table, exactly.
nb::object choose_compiler(nb::handle compilers, nb::handle word) {
    // An unknown word gives None here, which is none of the table's values, so the loop falls
    // through to the error.
    nb::object chosen = compilers.attr("get")(word);
    for (nb::handle compiler : compilers.attr("values")())
        if (is(compiler, chosen))
            return chosen;
    std::string choices;
    for (nb::handle name : compilers)
        choices += (choices.empty() ? "" : ", ") + utf8_repr(name);
    // argparse turns an ArgumentTypeError raised by a type function into a usage error with this
    // text; for the word cplex it reads: invalid choice: 'cplex' (choose from 'gurobi', 'pb').
    nb::object error = import_from("argparse", "ArgumentTypeError")(
        python_str("invalid choice: " + utf8_repr(word) + " (choose from " + choices + ")"));
    raise_instance(error);
}

// The names and type of one option; its other add_argument settings are passed beside it.
struct Option {
    const char *short_form;  // or null
    const char *long_form;
    nb::object type;  // or null: a flag, or text
};

void add_option(nb::handle parser, const Option &o, nb::dict settings = nb::dict()) {
    // The key has to be absent for a flag, not set to None: argparse's store_true action accepts
    // no type argument.
    if (o.type.is_valid())
        settings["type"] = o.type;
    nb::object add = parser.attr("add_argument");
    nb::object flags = o.short_form ? nb::make_tuple(o.short_form, o.long_form) : nb::make_tuple(o.long_form);
    steal_checked(PyObject_Call(add.ptr(), flags.ptr(), settings.ptr()));
}

nb::dict keywords(std::initializer_list<std::pair<const char *, nb::object>> items) {
    nb::dict d;
    for (const auto &[key, value] : items)
        d[key] = value;
    return d;
}

struct Parsers {
    nb::object parser, sub;  // the program's, and that of sat-to-max2sat
};

Parsers build_parsers(nb::handle compilers) {
    nb::object integer = nb::borrow(builtin<"int">());
    nb::object real = nb::borrow(builtin<"float">());
    nb::object required = nb::bool_(true);
    nb::object parser = import_from("argparse", "ArgumentParser")(nb::arg("prog") = program_name());
    // argparse does not require a subcommand by default, so a bare command line parses without
    // error and lacks the options added to sub. parse_args tests for that.
    nb::object commands = parser.attr("add_subparsers")(nb::arg("title") = "Gadgets to build");
    nb::object sub = commands.attr("add_parser")("sat-to-max2sat");

    add_option(sub, {"-k", "--input-clause-size", integer}, keywords({{"required", required}}));
    add_option(sub, {"-b", "--max-auxs", integer}, keywords({{"required", required}}));
    add_option(sub, {"-lb", "--alpha_lb", real}, keywords({{"default", nb::float_(0.0)}}));
    add_option(sub, {"-ub", "--alpha_ub", real}, keywords({{"required", required}}));
    add_option(sub, {"-s", "--seed", integer}, keywords({{"default", nb::none()}}));
    add_option(sub, {"-iw", "--integer-weights", {}}, keywords({{"action", python_str("store_true")}}));
    add_option(sub, {"-rc", "--refinement-constraints", {}}, keywords({{"action", python_str("store_true")}}));
    // argparse calls a type function with the word alone, so partial binds the table as the first
    // argument.
    nb::object choose = import_from("functools", "partial")(
        make_function({"compiler", {"compilers", "word"}, choose_compiler}, "plovarix.cli", "compiler"),
        compilers);
    // The default is the table's object, not the word gurobi. argparse applies the type function
    // only to defaults that are strings, so this one arrives as it is, and compiler_params can
    // compare by identity either way.
    add_option(sub, {nullptr, "--compiler", choose},
               keywords({{"default", compilers["gurobi"]}}));

    nb::object gurobi = sub.attr("add_argument_group")("gurobi plovarix options");
    add_option(gurobi, {"-gt", "--gurobi-threads", integer}, keywords({{"default", nb::int_(1)}}));
    add_option(gurobi, {nullptr, "--gurobi-output-flag", integer}, keywords({{"default", nb::int_(1)}}));
    add_option(gurobi, {nullptr, "--config", {}}, keywords({{"default", nb::none()}}));

    // The solver path stays as typed: ./solver names the file here, not a
    // namesake on the search path.
    nb::object pb = sub.attr("add_argument_group")("pb plovarix options");
    add_option(pb, {nullptr, "--solver-path", {}}, keywords({{"default", nb::none()}}));
    // With nargs * the list ends at the next word that looks like an option, so a solver option
    // typed with its dashes would be read as one of this parser's own.
    add_option(pb, {nullptr, "--solver-args", {}},
               keywords({{"nargs", python_str("*")}, {"default", nb::list()}}));
    return {parser, sub};
}

// The JSON document of the configuration file, which is closed however the
// reading ends.
nb::object read_configuration(nb::handle path) {
    return with(builtin<"open">()(path),
                [](nb::handle file) { return import("json").attr("load")(file); });
}

// Builds the keyword arguments that only the chosen back end's generate gets. The keys must match
// its parameter names, because compile_and_show merges them into its settings as they are.
nb::dict compiler_params(nb::handle options, nb::handle compilers) {
    nb::dict params;
    nb::object compiler = options.attr("compiler");
    if (is(compiler, compilers["gurobi"])) {
        nb::object config = options.attr("config");
        params["gurobi_threads"] = options.attr("gurobi_threads");
        // An absent or empty --config gives None, and no file is opened.
        params["gurobi_parameters"] = truthy(config) ? read_configuration(config) : nb::none();
        params["gurobi_output_flag"] = options.attr("gurobi_output_flag");
    } else if (is(compiler, compilers["pb"])) {
        nb::object path = options.attr("solver_path");
        nb::object solver = nb::none();
        if (!path.is_none()) {
            // Solver options are written without their leading dashes.
            nb::list args;
            // The words a=1 and v become --a=1 and --v. They are read only along with a solver
            // path; without one, pb_solver is None.
            for (nb::handle word : options.attr("solver_args"))
                args.append(python_str("--" + utf8_str(word)));
            solver = cli_name("PbSolverWrapper")(path, args);
        }
        params["pb_solver"] = solver;
    }
    return params;
}

}  // namespace

nb::object parse_args(nb::handle args) {
    nb::dict compilers;
    // The keys are the words that --compiler accepts, and the values are what options.compiler
    // ends up holding. The same table serves the parser and compiler_params, whose identity tests
    // depend on that.
    compilers["gurobi"] = cli_name("GurobiPlovarix");
    compilers["pb"] = cli_name("PbPlovarix");
    auto [parser, sub] = build_parsers(compilers);
    nb::object options = parser.attr("parse_args")(args);
    // The compiler option has a default, so it is absent only when no subcommand was given. The
    // parser's error method prints the usage and exits with status 2.
    if (!nb::hasattr(options, "compiler"))
        parser.attr("error")("the following arguments are required: sat-to-max2sat");
    // A size of 0 would pass argparse's int and give range(1, 1), an input clause with no
    // literals. The error goes through sub so that the usage shown is the subcommand's.
    if (options.attr("input_clause_size") < nb::int_(1))
        sub.attr("error")("argument -k/--input-clause-size: the clause needs at least one literal");
    // Comes after the checks, so a rejected command line does not open the configuration file or
    // build a solver wrapper.
    options.attr("compiler_params") = compiler_params(options, compilers);
    return options;
}

}  // namespace plovarix
