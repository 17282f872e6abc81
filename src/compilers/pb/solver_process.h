// Running the PB solver as a child process, from its start to its reaping.
#pragma once

#include "support/python.h"

#include <string>

namespace plovarix {

// Runs the command to its end and gives its standard output; a non-zero
// exit status is a CalledProcessError that carries both outputs.
// The solver runs in a session of its own, with the null device as its
// standard input. Once it has ended, or when the caller is interrupted or
// any other error comes, whatever is left of its process group is killed
// before the solver is reaped: nothing it started outlives the call, and
// nothing it started is waited for. Should this process die first, the
// keeper (core/keeper.h) kills the group.
std::string run_solver(nb::list words);

}  // namespace plovarix
