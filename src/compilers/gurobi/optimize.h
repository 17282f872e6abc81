// The optimizations under way in the process. While the optimizer holds the
// thread that called optimize, the interpreter runs no signal handler on
// it; Model.terminate, the optimizer's thread-safe stop, reaches the solve
// from another thread. During a solve the optimizer takes SIGINT itself and
// ends the solve interrupted, which generate reports only as no gadget.
#pragma once

#include "support/python.h"

#include <cstddef>

namespace plovarix {

// model.optimize(callback), which stop_optimizations reaches meanwhile.
void run_optimization(nb::handle model, nb::handle callback);
// Asks every optimization under way to end; from any thread, the GIL held.
void stop_optimizations();
// How many optimizations have ended interrupted in this process so far.
size_t interrupted_optimizations();

}  // namespace plovarix
