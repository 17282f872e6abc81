// The steps of a compile that both PB back ends take alike: a temporary
// directory for the instance files, one query to the solver, and reading
// an accepted answer back as a gadget.
#pragma once

#include "support/native_function.h"

#include <functional>

namespace plovarix {

// `body` given the path of a new temporary directory, which is removed with
// everything in it afterwards, whatever happens.
nb::object in_temporary_directory(const std::function<nb::object(nb::handle directory)> &body);

struct SolverAnswer {
    nb::object constrs;           // the candidates, as the encoding listed them
    nb::object reverse_vars_map;  // instance name -> internal name
    nb::object status, opt, sol;  // PbSolverResult
};

// Writes `dst_file` through `to_opb(opb_file)` (which gives vars_map and
// constrs), closes it, and runs the solver on it.
SolverAnswer ask_solver(nb::handle dst_file, nb::handle pb_solver,
                        const std::function<nb::object(nb::handle opb_file)> &to_opb);

// Whether the answer's status is `expected`.
bool has_status(const SolverAnswer &answer, const char *expected);

// _interpret_solution(in_constr, constrs, alpha_value, reverse_vars_map,
// sol), the same operation in both back ends.
FunctionSpec interpret_solution_operation();

}  // namespace plovarix
