// GurobiPlovarix._Config: the settings of one compile, and eps.
#include "compilers/gurobi/gurobi.h"
#include "compilers/candidates.h"
#include "support/class_builder.h"

namespace plovarix {

// define_config declares the fields in this order. The entries must number kConfigFieldCount: more
// would not compile, while fewer would leave empty ones at the end for its loop to declare.
const ConfigField kConfigFields[kConfigFieldCount] = {
    {"in_constr", "Constraint"},
    {"out_constr_family", "List[Tuple[Any, int]]"},
    {"out_structure_constrs", "Optional[List[Any]]"},
    {"max_auxs", "Optional[int]"},
    {"first_aux_var", "Optional[int]"},
    {"minimize_alpha", "bool"},
    {"strict_gadget", "bool"},
    {"alpha_lb", "float"},
    {"alpha_ub", "float"},
    {"alpha_gap", "float"},
    {"decimal_precision", "int"},
    {"float_weights", "bool"},
    {"weights_lb", "float"},
    {"weights_ub", "float"},
    {"expand_all", "bool"},
};

nb::object define_config() {
    ClassBuilder record("plovarix.compilers.gurobi", "GurobiPlovarix._Config");
    for (const ConfigField &field : kConfigFields)
        record.field(field.name, field.annotation);
    // The record stays mutable because gadget_variables writes first_aux_var back into it when it
    // is None; eps is computed by settings_eps rather than stored as a field.
    return record.property({"eps", {"self"}, settings_eps, nullptr, {{"return", str_of("float")}}})
        .build_record(/*frozen=*/false);
}

}  // namespace plovarix
