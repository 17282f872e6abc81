// Stopping the compiles under way from outside them, whatever the back end,
// as the command line does when a signal comes or its output fails.
//
// A stop carries the error that ends the compiles. Every check point of a
// compile (the waits for a solver and its answer, each optimization, each
// query, the lines that tell a result) raises it: the error is never
// raised where the interpreter would swallow it or end the process on the
// spot (a finalizer, a callback of the optimizer), and a check point that
// comes later still ends the compile. Without a stop, a check point only
// runs the interpreter's signal handlers.
#pragma once

#include "support/python.h"

namespace plovarix {

// From now on every check point raises `error`; the first stop asked
// stands. The solves under way are left to end_solves. Only with the GIL
// held.
void stop_compiles(nb::handle error);
// The same from any thread, without the GIL: `error` must live until
// forget_stop.
void stop_compiles_from_any_thread(PyObject *error) noexcept;

// A check point: runs the signal handlers, then raises the stop's error.
void check_for_stop();
// The stop's error, or None.
nb::object stop_error();
// Forgets the stop, for the compiles that come later.
void forget_stop();

// While a command-line run takes SIGINT, the stop that SIGINT asks, and
// None otherwise. While there is one, a solve leaves SIGINT to the run
// (compilers/gurobi/sigint_during_solve.h), and one that the optimizer
// ended on SIGINT all the same, which the back end would report as no
// gadget found, stops the compiles with it.
void set_sigint_stop(nb::handle error);
nb::handle sigint_stop();

// A solve that runs no check point until it returns (the optimizer holds
// the thread): while it lives, a stop ends it by calling the solver's
// thread-safe terminate(). Only with the GIL held.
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
};

// Whether a solve is under way. Lock-free, from any thread.
bool solves_under_way();
// Ends the solves under way; from any thread, the GIL held. A solve that
// is just starting may miss it: call it again while the stop lasts.
void end_solves();

}  // namespace plovarix
