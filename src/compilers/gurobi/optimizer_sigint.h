// SIGINT where the optimizer has a handler of its own for it: while it
// starts its environment (at the first model, or the first parameter set
// on the default environment), and from each solve's start to the solve's
// first callback. That handler takes SIGINT even where the program ignores
// it, and ends the solve, or does nothing at all outside one: the
// interrupt is lost. It also writes a message to standard output, and
// blocks for good in that write where the output is blocked.
//
// Where the program ignores SIGINT, or a command-line run takes it
// (compilers/stopping.h), SIGINT waits in those windows, blocked in the
// thread, and meets its own action once the window ends: after the start,
// and at the solve's first callback, its action is put back and SIGINT
// unblocked. A run's watch looks for a SIGINT that waits all along,
// behind an output blocked at the optimizer's first line (cli/end_watch.h).
// Elsewhere the optimizer keeps SIGINT as it has it. The optimizer's
// handler belongs to the whole process: a thread of the program that
// leaves SIGINT unblocked can still receive it meanwhile.
#pragma once

#include "support/python.h"

#include <memory>
#include <pthread.h>

namespace plovarix {

// SIGINT waits while it lives, with the GIL held.
class SigintWaits {
public:
    SigintWaits();
    ~SigintWaits();
    SigintWaits(const SigintWaits &) = delete;
    SigintWaits &operator=(const SigintWaits &) = delete;

    bool waiting() const { return waiting_; }
    // Puts SIGINT's action back, and lets a SIGINT that waited come when
    // this is the thread that blocked it; the GIL held.
    void end();

private:
    bool waiting_ = false;
    bool blocked_ = false;  // by this object, in `thread_`
    pthread_t thread_;
};

// Puts back SIGINT's action as the program has it where the optimizer's
// handler must not stay: where the program ignores SIGINT or a run takes
// it. The GIL held.
void give_sigint_back();

// Whether SIGINT waits in a window of some thread now. Lock-free, from any
// thread.
bool sigint_waits_somewhere() noexcept;

// Lives around one optimize(), with the GIL held: SIGINT waits until the
// solve's first callback.
class SigintDuringSolve {
public:
    SigintDuringSolve();
    // Ends the wait again: as the solve returns, the optimizer puts back
    // the action it found, which can be one that a solve in another
    // thread left.
    ~SigintDuringSolve();
    SigintDuringSolve(const SigintDuringSolve &) = delete;
    SigintDuringSolve &operator=(const SigintDuringSolve &) = delete;

    // The callback to optimize with, which calls `callback` (or nothing).
    nb::object callback(nb::handle callback) const;

private:
    struct Solve;  // shared with the callback
    std::shared_ptr<Solve> solve_;
};

}  // namespace plovarix
