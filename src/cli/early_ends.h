// How a command-line run ends before its time, as users of a command
// expect: a termination signal ends it as an interrupt would, and a reader
// that stops early (`| head`) ends it quietly. In force only while `main`
// runs: the library itself installs no handler.
#pragma once

#include "support/native_function.h"

namespace plovarix {

class EarlyEnds {
public:
    // SIGTERM and SIGHUP raise SystemExit with 128 plus the signal's
    // number, which unwinds through the solver runner (it kills the
    // solver's process group) and the temporary directories (they are
    // removed). A write that finds standard output closed, also one in the
    // solver's log, sends further output to the null device.
    EarlyEnds();
    // Puts back the handlers in force before, however the run ends.
    ~EarlyEnds();
    EarlyEnds(const EarlyEnds &) = delete;
    EarlyEnds &operator=(const EarlyEnds &) = delete;
    // Whether standard output was found closed.
    bool output_closed() const;

private:
    nb::object signal_, state_;
    nb::list previous_handlers_;
};

// Ends the process with status 1 and no report, its standard output
// pointing at the null device, so that the interpreter's last flush finds
// no closed pipe either.
[[noreturn]] void stop_quietly();

}  // namespace plovarix
