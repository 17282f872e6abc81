// Initialisation of plovarix.compilers.gurobi: the MIP back end
// GurobiPlovarix, whose members are listed here in the order of its class
// body.
#include "compilers/gurobi/gurobi.h"
#include "gadgets/gadgets.h"
#include "submodules.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

nb::object text(const char *annotation) { return str_of(annotation); }

Annotations generate_annotations() {
    Annotations annotations;
    for (const ConfigField &field : kConfigFields)
        annotations.emplace_back(field.name, text(field.annotation));
    for (auto [name, annotation] : {std::pair{"seed", "Optional[int]"},
                                    {"gurobi_output_flag", "int"},
                                    {"gurobi_threads", "int"},
                                    {"gurobi_parameters", "Optional[Dict[str, Any]]"},
                                    {"gurobi_callback", "Optional[Callable]"},
                                    {"initial_solution", "Optional[Gadget]"},
                                    {"return", "Optional[Gadget]"}})
        annotations.emplace_back(name, text(annotation));
    return annotations;
}

nb::object define_gurobi_plovarix() {
    const char *pair_map = "Dict[int, List[gb.Var]]";
    nb::object none = nb::none(), yes = nb::bool_(true);
    nb::object largest = steal_checked(PyLong_FromLongLong(9223372036854775807LL));
    ClassBuilder builder("plovarix.compilers.gurobi", "GurobiPlovarix");
    return builder.doc("Compiles optimal gadgets using Gurobi")
        .attribute("_Config", define_config())
        .class_method({"generate",
                       {"cls", "in_constr", "out_constr_family", {"out_structure_constrs", none},
                        {"max_auxs", none}, {"first_aux_var", none}, "*",
                        {"minimize_alpha", yes}, {"strict_gadget", yes},
                        {"alpha_lb", nb::float_(0.0)}, {"alpha_ub", largest},
                        {"alpha_gap", nb::float_(1.0)}, {"decimal_precision", nb::int_(5)},
                        {"float_weights", yes}, {"weights_lb", nb::float_(0.0)},
                        {"weights_ub", largest}, {"expand_all", yes}, {"seed", none},
                        {"gurobi_output_flag", nb::int_(1)}, {"gurobi_threads", nb::int_(1)},
                        {"gurobi_parameters", none}, {"gurobi_callback", none},
                        {"initial_solution", none}},
                       generate,
                       kDocGenerate,
                       generate_annotations()})
        .class_method({"_generate_model", {"cls", "config"}, generate_model, nullptr,
                       {{"config", text("_Config")},
                        {"return", text("Tuple[gb.Model, Dict[Constraint, gb.Var], gb.Var]")}}})
        .class_method({"_extract_gadget", {"cls", "c2w", "alpha", "config"}, extract_gadget, nullptr,
                       {{"c2w", text("Dict[Constraint, gb.Var]")},
                        {"alpha", text("gb.Var")},
                        {"config", text("_Config")},
                        {"return", text("Gadget")}}})
        .static_method({"_get_x2gb_and_fix_in_constr_value_tuple",
                        {"xvars", "in_constr", "value_tuple", "model"},
                        get_x2gb_and_fix_in_constr_value_tuple, nullptr,
                        {{"xvars", text("List[int]")},
                         {"in_constr", text("Constraint")},
                         {"value_tuple", text("Tuple[int, ...]")},
                         {"model", text("gb.Model")},
                         {"return", text(pair_map)}}})
        .static_method({"_map_auxs_to_gurobi", {"auxs", "model", "value_tuple"},
                        map_auxs_to_gurobi, nullptr,
                        {{"auxs", text("List[int]")},
                         {"model", text("gb.Model")},
                         {"value_tuple", text("Tuple[int, ...]")},
                         {"return", text(pair_map)}}})
        .class_method({"verify", {"cls", "gadget", {"verbose", nb::bool_(false)}}, verify, nullptr,
                       {{"gadget", text("Gadget")}, {"verbose", text("bool")}}})
        .class_method({"_check_gadget_bounds_for_in_value_tuple", {"cls", "gadget", "value_tuple"},
                       check_gadget_bounds_for_in_value_tuple, nullptr,
                       {{"gadget", text("Gadget")},
                        {"value_tuple", text("Tuple[int, ...]")},
                        {"return", text("Tuple[float, float]")}}})
        .build();
}

}  // namespace

void init_gurobi(nb::handle m) {
    m.attr("dataclasses") = import("dataclasses");
    m.attr("itertools") = import("itertools");
    for (const char *name : {"Optional", "List", "Tuple", "Dict", "Any", "Callable"})
        m.attr(name) = import_from("typing", name);
    m.attr("gb") = import("gurobipy");
    m.attr("Constraint") = import_from("plovarix.constraints", "Constraint");
    for (const char *name : {"Gadget", "WeightedConstraint"})
        m.attr(name) = import_from("plovarix.gadgets", name);
    for (const char *name : {"AtMostStructureConstraint", "AtLeastStructureConstraint"})
        m.attr(name) = import_from("plovarix.compilers", name);
    define_function(m, {"_get_assignment", {"variables", "values"}, get_assignment});
    m.attr("GurobiPlovarix") = define_gurobi_plovarix();
}

}  // namespace plovarix
