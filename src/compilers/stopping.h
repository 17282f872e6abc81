// Stopping the compiles of command-line runs from outside them, whatever
// the back end, as a run does when a signal comes or its output fails.
//
// A compile is a run's when it runs in a thread that runs a run. Once a
// stop is asked, every check point of such a compile (the waits for a
// solver and its answer, the long loops, each optimization, each query,
// the lines that tell a result) raises the stop's error. The error is
// never raised where the interpreter would swallow it or end the process
// on the spot (a finalizer, a callback of the optimizer), and a check
// point that comes later still ends the compile. The compiles of other
// threads, such as a library call beside a run, are left alone: there a
// check point only runs the interpreter's signal handlers.
#pragma once

#include "support/python.h"

#include <csignal>
#include <cstdint>
#include <optional>

namespace plovarix {

// The runs, counted once for the process and for each thread. Each
// returns whether the run is the first to start, or the last to end.
bool enter_run();
bool leave_run();
// Whether this thread runs a run.
bool running_here();

// The error that ends a run on signal `number`: SystemExit(128 + number),
// the status a shell gives to a program that the signal ended.
nb::object stop_for_signal(int number);

// From now on the check points of the runs raise `error`; the first stop
// asked stands. Only with the GIL held.
void stop_runs(nb::handle error);
// The same from any thread, without the GIL: the stop for signal `number`,
// or for a reader of standard output that has gone (BrokenPipeError). The
// error is made when a check point takes it.
void stop_runs_for_signal(int number) noexcept;
void stop_runs_for_a_reader_gone() noexcept;
// Each stop asked from now on writes to the eventfd `fd` (or to none, -1),
// for the thread that reads it to end the solves under way.
void wake_on_stop(int fd) noexcept;

// The interpreter's signal handlers, run now: a handler that raises makes
// it throw.
void run_signal_handlers();
// A check point: parks the thread where the interpreter exits from
// another (support/interpreter_exit.h), runs the signal handlers, then, in
// a run's thread, raises the stop's error.
void check_for_stop();
// A check point on turn `turn` of a loop whose turns are cheap (a
// microsecond or less), one turn in so many: a check costs some
// nanoseconds, and the checks stay about a millisecond apart.
inline void check_on_turn(uint64_t turn) {
    if (turn % 1024 == 0)
        check_for_stop();
}
// The stop's error, or None.
nb::object stop_error();
// Forgets the stop, for the runs that come later.
void forget_stop();

// While a run takes SIGINT, the stop that SIGINT asks and the action that
// the run set for it; none otherwise. While there is one, a solve leaves
// SIGINT to the run (compilers/gurobi/optimizer_sigint.h), and a run's
// solve that the optimizer ended on SIGINT all the same, which the back
// end would report as no gadget found, stops the runs with it.
void set_sigint_stop(nb::handle error, const struct sigaction &action);
void forget_sigint_stop();
std::optional<struct sigaction> sigint_action_of_the_run();

// A solve that runs no check point until it returns (the optimizer holds
// the thread): while it lives, a run's stop ends it by calling the
// solver's thread-safe terminate(), if it is a run's, and so does the
// interpreter's exit from another thread. Only with the GIL held.
class SolveUnderWay {
public:
    explicit SolveUnderWay(nb::handle solver);
    ~SolveUnderWay();
    SolveUnderWay(const SolveUnderWay &) = delete;
    SolveUnderWay &operator=(const SolveUnderWay &) = delete;
    // Tells that the solve ended interrupted.
    void ended_interrupted();

private:
    nb::handle solver_;
    bool runs_;
};

// Whether a run's solve is under way. Lock-free, from any thread.
bool solves_under_way() noexcept;
// Ends the runs' solves under way; from any thread, the GIL held. A solve
// that is just starting may miss it: call it again while the stop lasts.
void end_solves();

// From the package's start: as the interpreter exits, the compiles of
// other threads, their solves ended, park at their next check point
// (support/interpreter_exit.h), and the exit waits a second at most for
// them.
void park_other_compiles_at_exit();

// In a child forked meanwhile, at once: no run is in force, and no stop.
// Async-signal-safe; the references held are dropped, not released.
void forget_runs_in_child() noexcept;

}  // namespace plovarix
