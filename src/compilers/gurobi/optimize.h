// The one way the MIP back end optimizes a model.
#pragma once

#include "support/python.h"

namespace plovarix {

// model.optimize(callback), between two check points, as a solve under way
// that a stop ends (compilers/stopping.h). A stop that comes while the
// optimizer runs a callback is raised once the solve has returned.
void optimize(nb::handle model, nb::handle callback);

}  // namespace plovarix
