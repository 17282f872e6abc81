// The operations of GurobiPlovarix, one concern per file; module.cpp puts
// them together into the class.
#pragma once

#include "compilers/settings.h"

namespace plovarix {

// The record GurobiPlovarix._Config, made of the settings of generate that
// it keeps, with its property eps.
nb::object define_config();

// generate and _extract_gadget: configure, solve and read the model.
nb::object generate(nb::handle cls, RestArguments settings);
nb::object extract_gadget(nb::handle cls, nb::handle c2w, nb::handle alpha, nb::handle config);

// _generate_model(config) -> (model, c2w, alpha).
nb::object generate_model(nb::handle cls, nb::handle config);

// Variable pair maps: each variable's [is 0, is 1] solver binaries.
nb::object get_x2gb_and_fix_in_constr_value_tuple(nb::handle xvars, nb::handle in_constr,
                                                  nb::handle value_tuple, nb::handle model);
nb::object map_auxs_to_gurobi(nb::handle auxs, nb::handle model, nb::handle value_tuple);

// The best total weight a gadget reaches for one input assignment, and the
// gadget check that is not provided.
nb::object check_gadget_bounds_for_in_value_tuple(nb::handle cls, nb::handle gadget, nb::handle value_tuple);
void verify(nb::handle cls, nb::handle gadget, nb::handle verbose);

}  // namespace plovarix
