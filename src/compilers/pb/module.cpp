// Initialisation of plovarix.compilers.pb: the pseudo-Boolean back ends.
#include "compilers/pb/pb_module.h"
#include "submodules.h"

namespace plovarix {
// Fills the module with the names its Python callers and type annotations use, then with the
// classes defined in C++. The order matters: the typing names are set first, because Dict,
// Optional and Tuple are read back from the module to build the aliases. The imports from
// plovarix.constraints, plovarix.gadgets and plovarix.compilers run here, so those modules must be
// importable by then.
void init_pb(nb::handle m) {
    for (const char *name : {"dataclasses", "itertools", "shlex", "subprocess", "sys", "tempfile", "warnings"})
        m.attr(name) = import(name);
    m.attr("PathLike") = import_from("os", "PathLike");
    m.attr("Path") = import_from("pathlib", "Path");
    for (const char *name : {"Dict", "Iterable", "List", "Optional", "Sequence", "TextIO", "Tuple", "Type", "Union"})
        m.attr(name) = import_from("typing", name);
    m.attr("Constraint") = import_from("plovarix.constraints", "Constraint");
    m.attr("WeightedConstraint") = import_from("plovarix.gadgets", "WeightedConstraint");
    m.attr("Gadget") = import_from("plovarix.gadgets", "Gadget");
    m.attr("AtMostStructureConstraint") = import_from("plovarix.compilers", "AtMostStructureConstraint");
    m.attr("AtLeastStructureConstraint") = import_from("plovarix.compilers", "AtLeastStructureConstraint");

    nb::handle integer = builtin<"int">(), text = builtin<"str">(), truth = builtin<"bool">();
    nb::object Dict = m.attr("Dict"), Optional = m.attr("Optional"), Tuple = m.attr("Tuple");
    // A term is a coefficient with a variable name, the pair that the _OpbStream methods unpack.
    m.attr("_Term") = subscript(Tuple, nb::make_tuple(integer, text));
    m.attr("_Interpretation") = subscript(Dict, nb::make_tuple(integer, integer));
    m.attr("_OpbStream") = define_opb_stream();
    // Takes the module itself, unlike the class definitions around it, whose results are assigned
    // here.
    define_interpretations(m);
    m.attr("PbPlovarix") = define_pb_plovarix();
    m.attr("PbDecisionPlovarix") = define_pb_decision_plovarix();
    // Status, objective value and solution, in the order in which ask_solver unpacks them. Each
    // may be None, so a reader has to test the solution as well as the status.
    m.attr("PbSolverResult") = subscript(
        Tuple, nb::make_tuple(subscript(Optional, text), subscript(Optional, integer),
                              subscript(Optional, subscript(Dict, nb::make_tuple(text, truth)))));
    m.attr("PbSolverWrapper") = define_pb_solver_wrapper();
}

}  // namespace plovarix
