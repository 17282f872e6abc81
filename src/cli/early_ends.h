// How a command-line run ends before its time, as users of a command
// expect: a signal ends it after its clean-up with the signal's status, a
// reader that stops early (`| head`) ends it quietly, and a write that
// fails otherwise ends it with its error, reported once. In force only
// while `main` runs: the library itself installs no handler.
//
// Each of them stops the compiles under way (compilers/stopping.h), whose
// check points then raise the stop's error, so that it unwinds through
// the solver runner (which kills the solver's process group), the
// temporary directories (which are removed) and the callers' `finally`
// blocks. No handler raises: one that runs inside a callback of the
// optimizer or a finalizer would end the process there, or be swallowed.
//
// What a run takes over from the process, it puts back however it ends,
// and in whatever order runs in several threads end: the error hooks
// (cli/error_hooks.h) from the first run's start to the last one's end,
// the signal handlers and the wakeup fd for the run on the main thread. No
// stop outlives the runs.
#pragma once

#include "cli/end_watch.h"
#include "support/python.h"

#include <optional>
#include <vector>

namespace plovarix {

class EarlyEnds {
public:
    // SIGINT, SIGTERM and SIGHUP, each unless it is ignored when the run
    // starts (nohup, a background job), stop the compiles with SystemExit
    // and 128 plus the number of the first of them. A standard output
    // whose reader has gone stops them with BrokenPipeError, and one that
    // has failed otherwise with its error. The bytes of the signals that
    // other handlers take go on to the wakeup fd set before. A run with no
    // standard output at all ends at once, with its error.
    EarlyEnds();
    // Puts back what the run took over, unless finish() has.
    ~EarlyEnds();
    EarlyEnds(const EarlyEnds &) = delete;
    EarlyEnds &operator=(const EarlyEnds &) = delete;

    // Takes the error that ended the run's body: a write to a standard
    // output that has failed stops the run with that failure.
    void take(const nb::python_error &error);
    // Puts back what the run took over, then ends the run as its stop ends
    // it, whatever the stop's error met on its way (a finalizer swallowed
    // it, a solve ended with no gadget): a closed output ends it quietly
    // with status 1. A signal that comes meanwhile is taken, once all is
    // back, by the handler put back, and an error that handler raises ends
    // the run instead. Returns when there is neither.
    void finish();

private:
    struct Ending {
        nb::object raised;  // by a handler put back, or invalid
        nb::object stop;    // the stop's error, or None
    };
    void take_signals();
    Ending put_back();

    nb::object signal_;
    std::vector<int> taken_;
    nb::list previous_handlers_;
    nb::object output_gone_;
    std::optional<EndWatch> watch_;
    bool finished_ = false;
};

// Whether this thread runs a run.
bool running_here();

// Stops the compiles of the runs with `error`, and has the watch end the
// solves under way. Only with the GIL held.
void stop_runs(nb::handle error);

}  // namespace plovarix
