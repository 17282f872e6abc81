// What the library takes from gurobipy, looked up once.
#pragma once

#include "support/python.h"

namespace plovarix {

nb::handle gurobipy();  // the module
nb::handle grb();       // its constants, gurobipy.GRB

// A new 0/1 variable of a model, with no name and no bounds.
nb::object new_binary(nb::handle model);

}  // namespace plovarix
