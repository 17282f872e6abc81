// How a command-line run ends before its time, as users of a command
// expect: a signal ends it after its clean-up with the signal's status,
// and a reader that stops early (`| head`) ends it quietly. In force only
// while `main` runs: the library itself installs no handler.
#pragma once

#include "cli/signal_watch.h"
#include "support/native_function.h"

#include <optional>

namespace plovarix {

class EarlyEnds {
public:
    // SIGINT, SIGTERM and SIGHUP, each unless it is ignored when the run
    // starts (nohup, a background job), end the run. The first one raises
    // SystemExit with 128 plus its number, which unwinds through the solver
    // runner (it kills the solver's process group) and the temporary
    // directories (they are removed); later ones are ignored, so that they
    // cannot cut that clean-up short. An optimization under way is stopped
    // from another thread. A write that finds standard output closed, also
    // one in the solver's log, sends further output to the null device.
    EarlyEnds();
    // Puts back the handlers in force before, however the run ends.
    ~EarlyEnds();
    EarlyEnds(const EarlyEnds &) = delete;
    EarlyEnds &operator=(const EarlyEnds &) = delete;
    // Whether standard output was found closed.
    bool output_closed() const;
    // Whether one of those signals came, or an optimization ended
    // interrupted: during a solve the optimizer takes SIGINT itself.
    bool interrupted();
    // Ends the run as interrupted, with SystemExit and 128 plus the number
    // of the signal: whatever its exit met on its way (a finalizer swallows
    // it, a solve ends with no gadget) does not change how the run ends.
    [[noreturn]] void end_interrupted() const;

private:
    void take_over();
    void put_back() noexcept;

    nb::object signal_, state_;
    nb::list taken_, previous_handlers_;
    size_t interrupted_optimizations_;
    std::optional<SignalWatch> watch_;
};

// Ends the process with status 1 and no report, its standard output
// pointing at the null device, so that the interpreter's last flush finds
// no closed pipe either.
[[noreturn]] void stop_quietly();

}  // namespace plovarix
