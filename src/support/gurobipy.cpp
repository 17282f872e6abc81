/*
 * Reaches gurobipy and its GRB constants through kept lookups, and uses them to add binary
 * variables to models.
 */
#include "support/gurobipy.h"

namespace plovarix {

nb::handle gurobipy() {
    return constant([] { return import("gurobipy"); });
}

nb::handle grb() {
    return constant([] { return nb::object(gurobipy().attr("GRB")); });
}

nb::object new_binary(nb::handle model) { return model.attr("addVar")(nb::arg("vtype") = grb().attr("BINARY")); }

}  // namespace plovarix
