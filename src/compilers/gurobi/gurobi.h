// The operations of GurobiPlovarix, one concern per file; module.cpp puts
// them together into the class.
#pragma once

#include "support/native_function.h"

namespace plovarix {

// The settings record GurobiPlovarix._Config, with its property eps. Its
// fields, in order, are also the first parameters of generate.
struct ConfigField {
    const char *name;
    const char *annotation;
};
constexpr size_t kConfigFieldCount = 15;
extern const ConfigField kConfigFields[kConfigFieldCount];
nb::object define_config();

// generate and _extract_gadget: configure, solve and read the model.
extern const char *const kDocGenerate;
nb::object generate(const Args &a);
nb::object extract_gadget(const Args &a);

// _generate_model(config) -> (model, c2w, alpha).
nb::object generate_model(const Args &a);

// Variable pair maps: each variable's [is 0, is 1] solver binaries.
nb::object get_x2gb_and_fix_in_constr_value_tuple(const Args &a);
nb::object map_auxs_to_gurobi(const Args &a);

// The best total weight a gadget reaches for one input assignment, and the
// gadget check that is not provided.
nb::object check_gadget_bounds_for_in_value_tuple(const Args &a);
nb::object verify(const Args &a);

}  // namespace plovarix
