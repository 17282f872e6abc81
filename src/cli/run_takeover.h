// What command-line runs take from the process while they last, held in
// one place: the count of the runs (compilers/stopping.h), and the order
// in which they take and put back.
//
// As a run starts:
//   1. the first of the runs takes the error hooks (cli/error_hooks.h);
//   2. the outermost run on the main thread, where alone the interpreter
//      lets signal handlers be set and runs them, starts the watch
//      (cli/end_watch.h), which takes the wakeup fd;
//   3. that run then takes SIGINT, SIGTERM and SIGHUP, each unless it is
//      ignored when the run starts (nohup, a background job) or handled
//      from outside the interpreter, and tells the solves that it takes
//      SIGINT. A run started inside it (from a callback, say) leaves the
//      signals to it.
// As it ends, it puts back what it took, each signal's whole action
// included (its flags, such as SA_RESTART), in this order:
//   1. the watch ends, and with it the wakeup fd goes back: the watch sees
//      none of the signals that are held next;
//   2. the signals are held (cli/held_signals.h), their handlers put back;
//   3. the last of the runs puts the hooks back and forgets the stop;
//   4. the held signals are released: one that came meanwhile meets what
//      was put back, once all is back.
//
// A child forked while runs are in force holds nothing of them and runs
// no run: as the fork returns, its signals have their actions from before
// the runs and the wakeup fd writes where the one set before writes; as
// the interpreter hands the child over (os.fork, a fork start of
// multiprocessing), the interpreter's handlers, the wakeup fd and the
// hooks are back too.
#pragma once

#include "cli/end_watch.h"
#include "cli/held_signals.h"
#include "support/python.h"

#include <optional>
#include <sys/types.h>

namespace plovarix {

class RunTakeover {
public:
    // `on_signal` is the handler that the run sets for its signals.
    explicit RunTakeover(nb::handle on_signal);
    // Puts back what the run took, unless put_back() has; an error that a
    // handler put back raises is reported as unraisable.
    ~RunTakeover();
    RunTakeover(const RunTakeover &) = delete;
    RunTakeover &operator=(const RunTakeover &) = delete;

    struct Ending {
        nb::object raised;  // the first error of a handler put back, or invalid
        nb::object stop;    // the stop's error, or None
    };
    // Puts back what the run took, once.
    Ending put_back();

private:
    void take_signals(nb::handle on_signal);
    // The watch ends, the signals are held and their handlers put back.
    void put_back_signals(std::optional<HeldSignals> &held, nb::object &raised);

    std::optional<EndWatch> watch_;
    bool put_back_ = false;
    pid_t process_;
};

}  // namespace plovarix
