// One question to the PB solver: the instance written and closed, the
// solver run on it, and its answer with what it takes to read it.
#pragma once

#include "support/python.h"

namespace plovarix {

struct SolverAnswer {
    nb::object constrs;           // the candidates, as the encoding listed them
    nb::object reverse_vars_map;  // instance name -> internal name
    nb::object status, opt, sol;  // PbSolverResult

    // Whether the status is `expected`.
    bool has_status(const char *expected) const;
};

// Writes `dst_file` through `to_opb(opb_file)` (which gives vars_map and
// constrs), closes it, and runs the solver on it.
SolverAnswer ask_solver(nb::handle dst_file, nb::handle pb_solver,
                        const std::function<nb::object(nb::handle opb_file)> &to_opb);

}  // namespace plovarix
