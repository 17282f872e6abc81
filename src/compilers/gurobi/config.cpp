// GurobiPlovarix._Config: the settings of one compile, and eps.
#include "compilers/gurobi/gurobi.h"
#include "support/class_builder.h"

namespace plovarix {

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

namespace {

// 1 / 10 ** decimal_precision: the smallest weight a solution keeps.
nb::object eps(const Args &a) {
    nb::object ten = nb::int_(10), one = nb::int_(1);
    nb::object scale = steal_checked(
        PyNumber_Power(ten.ptr(), a[0].attr("decimal_precision").ptr(), Py_None));
    return steal_checked(PyNumber_TrueDivide(one.ptr(), scale.ptr()));
}

}  // namespace

nb::object define_config() {
    ClassBuilder record("plovarix.compilers.gurobi", "GurobiPlovarix._Config");
    for (const ConfigField &field : kConfigFields)
        record.field(field.name, field.annotation);
    return record.property({"eps", {"self"}, eps, nullptr, {{"return", str_of("float")}}})
        .build_record(/*frozen=*/false);
}

}  // namespace plovarix
