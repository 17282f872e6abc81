// How a command-line run ends before its time, as users of a command
// expect: a signal ends it after its clean-up with the signal's status, a
// reader that stops early (`| head`) ends it quietly, and a write that
// fails otherwise ends it with its error, reported once. In force only
// while `main` runs: the library itself installs no handler.
//
// Each of them stops the runs (compilers/stopping.h), whose check points
// then raise the stop's error, so that it unwinds through the solver
// runner (which kills the solver's process group), the temporary
// directories (which are removed) and the callers' `finally` blocks. No
// handler raises: one that runs inside a callback of the optimizer or a
// finalizer would end the process there, or be swallowed. What the run
// takes over from the process to that end, it puts back
// (cli/run_takeover.h).
#pragma once

#include "cli/run_takeover.h"
#include "support/python.h"

#include <optional>

namespace plovarix {

class EarlyEnds {
public:
    // SIGINT, SIGTERM and SIGHUP, each unless it is ignored when the run
    // starts, stop the runs with SystemExit and 128 plus the number of the
    // first of them. A standard output whose reader has gone stops them
    // with BrokenPipeError, and one that has failed otherwise with its
    // error. A run with no standard output at all ends at once, with its
    // error.
    EarlyEnds();
    EarlyEnds(const EarlyEnds &) = delete;
    EarlyEnds &operator=(const EarlyEnds &) = delete;

    // Takes the error that ended the run's body: a write to a standard
    // output that has failed stops the run with that failure.
    void take(const nb::python_error &error);
    // Puts back what the run took over, then ends the run as its stop ends
    // it, whatever the stop's error met on its way (a finalizer swallowed
    // it, a solve ended with no gadget): a reader gone ends it quietly
    // with status 1. A signal that comes meanwhile is taken, once all is
    // back, by the handler put back, and an error that handler raises ends
    // the run instead. Returns when there is neither.
    void finish();

private:
    std::optional<RunTakeover> takeover_;
};

}  // namespace plovarix
