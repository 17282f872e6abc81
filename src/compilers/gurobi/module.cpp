// Initialisation of plovarix.compilers.gurobi: the MIP back end
// GurobiPlovarix, whose members are listed here in the order of its class
// body.
#include "compilers/gurobi/gurobi.h"
#include "compilers/gurobi/settings.h"
#include "gadgets/gadgets.h"
#include "submodules.h"
#include "support/class_builder.h"
#include "support/gurobipy.h"

namespace plovarix {
namespace {

// The names registered here are also how the C++ side finds its own steps: generate looks up
// _generate_model and _extract_gadget on cls, and the reification step looks up
// _map_auxs_to_gurobi the same way. A renamed entry therefore still compiles and fails only when a
// gadget is generated, and a subclass that overrides one of them has its version used.
nb::object define_gurobi_plovarix() {
    // Return annotation of both pair map builders; each inner list is ordered [is 0, is 1].
    const char *pair_map = "Dict[int, List[gb.Var]]";
    ClassBuilder builder("plovarix.compilers.gurobi", "GurobiPlovarix");
    // generate takes its parameters from the same settings table that define_config turns into
    // _Config, whereas the other members spell out their parameters and annotations by hand, so
    // those must be kept in step with the C++ signatures.
    return builder.doc("Compiles optimal gadgets using Gurobi")
        .attribute("_Config", define_config())
        .class_method(generate_spec(kGurobiSettings, generate, "Compile a gadget"))
        .class_method({"_generate_model", {"cls", "config"}, generate_model, nullptr,
                       {declared("config", "_Config"),
                        declared("return", "Tuple[gb.Model, Dict[Constraint, gb.Var], gb.Var]")}})
        .class_method({"_extract_gadget", {"cls", "c2w", "alpha", "config"}, extract_gadget, nullptr,
                       {declared("c2w", "Dict[Constraint, gb.Var]"),
                        declared("alpha", "gb.Var"),
                        declared("config", "_Config"),
                        declared("return", "Gadget")}})
        .static_method({"_get_x2gb_and_fix_in_constr_value_tuple",
                        {"xvars", "in_constr", "value_tuple", "model"},
                        get_x2gb_and_fix_in_constr_value_tuple, nullptr,
                        {declared("xvars", "List[int]"),
                         declared("in_constr", "Constraint"),
                         declared("value_tuple", "Tuple[int, ...]"),
                         declared("model", "gb.Model"),
                         declared("return", pair_map)}})
        .static_method({"_map_auxs_to_gurobi", {"auxs", "model", "value_tuple"},
                        map_auxs_to_gurobi, nullptr,
                        {declared("auxs", "List[int]"),
                         declared("model", "gb.Model"),
                         declared("value_tuple", "Tuple[int, ...]"),
                         declared("return", pair_map)}})
        .class_method({"verify", {"cls", "gadget", {"verbose", no()}}, verify, nullptr,
                       {declared("gadget", "Gadget"), declared("verbose", "bool")}})
        .class_method({"_check_gadget_bounds_for_in_value_tuple", {"cls", "gadget", "value_tuple"},
                       check_gadget_bounds_for_in_value_tuple, nullptr,
                       {declared("gadget", "Gadget"),
                        declared("value_tuple", "Tuple[int, ...]"),
                        declared("return", "Tuple[float, float]")}})
        .build();
}

}  // namespace

// Fills the module namespace and adds the class at the end. The annotations declared on the class
// are plain text such as "Dict[Constraint, gb.Var]", and the names they use from typing, gurobipy
// and the sibling packages are bound here under the same spelling.
void init_gurobi(nb::handle m) {
    m.attr("dataclasses") = import("dataclasses");
    m.attr("itertools") = import("itertools");
    // Optional, Any and Callable occur in the type texts of the settings table, the others in the
    // method annotations too.
    for (const char *name : {"Optional", "List", "Tuple", "Dict", "Any", "Callable"})
        m.attr(name) = import_from("typing", name);
    // Bound as gb because the annotations write gb.Model and gb.Var.
    m.attr("gb") = gurobipy();
    m.attr("Constraint") = import_from("plovarix.constraints", "Constraint");
    for (const char *name : {"Gadget", "WeightedConstraint"})
        m.attr(name) = import_from("plovarix.gadgets", name);
    // These are the same class objects that add_restrictions imports for its instance tests.
    // init_compilers creates them, so it has to have run before this import.
    for (const char *name : {"AtMostStructureConstraint", "AtLeastStructureConstraint"})
        m.attr(name) = import_from("plovarix.compilers", name);
    // Exposes to Python the function that the pair maps call directly to match variables with
    // values.
    define_function(m, {"_get_assignment", {"variables", "values"}, get_assignment});
    m.attr("GurobiPlovarix") = define_gurobi_plovarix();
}

}  // namespace plovarix
