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
#pragma once

#include "cli/end_watch.h"
#include "support/native_function.h"

#include <optional>

namespace plovarix {

class EarlyEnds {
public:
    // SIGINT, SIGTERM and SIGHUP, each unless it is ignored when the run
    // starts (nohup, a background job), stop the compiles with SystemExit
    // and 128 plus the number of the first of them; a solve that the
    // optimizer interrupted, having taken SIGINT itself, with 130. A
    // standard output whose reader has gone stops them with BrokenPipeError;
    // the first OSError that reaches the interpreter's hooks, where the
    // solver's log reports a write that failed, stops them with itself. The
    // bytes of the signals that other handlers take go on to the wakeup fd
    // set before.
    EarlyEnds();
    // Puts back the handlers, the hooks and the wakeup fd in force before,
    // however the run ends.
    ~EarlyEnds();
    EarlyEnds(const EarlyEnds &) = delete;
    EarlyEnds &operator=(const EarlyEnds &) = delete;

    // Takes the error that ended the run's body: a closed standard output
    // ends the run as one that the watch has seen.
    void take(const nb::python_error &error);
    // Ends the run as its stop ends it, whatever the stop's error met on its
    // way (a finalizer swallowed it, a solve ended with no gadget): a closed
    // output ends it quietly with status 1. Returns when there is no stop.
    void end() const;

private:
    void take_over();
    void put_back() noexcept;

    nb::object signal_, previous_hooks_;
    nb::list taken_, previous_handlers_;
    nb::object output_gone_;
    std::optional<EndWatch> watch_;
};

// Ends the process with status 1 and no report, its standard output
// pointing at the null device, so that the interpreter's last flush finds
// no closed pipe either.
[[noreturn]] void stop_quietly();

}  // namespace plovarix
