// Initialisation of plovarix.cli.
#include "cli/cli.h"
#include "submodules.h"
#include "support/class_builder.h"

namespace plovarix {

void init_cli(nb::handle m) {
    import("plovarix");
    // cli_name looks these classes up on this module at each use, so they must be bound here under
    // exactly these names; rebinding one changes what later calls build.
    m.attr("GurobiPlovarix") = import_from("plovarix.compilers.gurobi", "GurobiPlovarix");
    m.attr("AtMostStructureConstraint") = import_from("plovarix.compilers", "AtMostStructureConstraint");
    m.attr("Clause") = import_from("plovarix.constraints", "Clause");
    m.attr("PbPlovarix") = import_from("plovarix.compilers.pb", "PbPlovarix");
    m.attr("PbSolverWrapper") = import_from("plovarix.compilers.pb", "PbSolverWrapper");
    m.attr("argparse") = import("argparse");
    m.attr("json") = import("json");
    m.attr("Path") = import_from("pathlib", "Path");

    // With args left as None, argparse reads the words of sys.argv after the program name; main
    // hands its own args on to parse_args unchanged.
    define_function(m, {"parse_args", {{"args", nb::none()}}, parse_args});
    define_function(m, {"main", {{"args", nb::none()}}, cli_main});
    define_function(m, {"create_refinements", {"args"}, create_refinements});
}

}  // namespace plovarix
