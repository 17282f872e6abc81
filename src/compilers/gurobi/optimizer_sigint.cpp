#include "compilers/gurobi/optimizer_sigint.h"
#include "compilers/stopping.h"
#include "core/one_signal.h"
#include "support/interpreter_exit.h"

#include <atomic>
#include <csignal>
#include <optional>

namespace plovarix {
namespace {

// The windows in which SIGINT waits, in all threads.
std::atomic<int> windows{0};

void unblock_sigint() {
    sigset_t only = set_of(SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    --windows;
}

// SIGINT's action as the program has it, to put back where the optimizer
// has set its own: the run's, or SIG_IGN where the program ignores
// SIGINT; none where the optimizer keeps it. Python's own table tells
// what the program set, whatever handler is in force now.
std::optional<struct sigaction> program_sigint_action() {
    if (auto run = sigint_action_of_the_run())
        return run;
    nb::object signal = import("signal");
    if (!is(signal.attr("getsignal")(SIGINT), signal.attr("SIG_IGN")))
        return std::nullopt;
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    return ignored;
}

// In a destructor, where an error can only be reported.
void end_reporting_errors(SigintWaits &waits) noexcept {
    try {
        waits.end();
    } catch (...) {
        write_unraisable_current_exception();
    }
}

}  // namespace

SigintWaits::SigintWaits() : waiting_(program_sigint_action().has_value()), thread_(pthread_self()) {
    if (!waiting_)
        return;
    sigset_t only = set_of(SIGINT), mask;
    pthread_sigmask(SIG_BLOCK, &only, &mask);
    blocked_ = !sigismember(&mask, SIGINT);
    if (blocked_)
        ++windows;
}

SigintWaits::~SigintWaits() { end_reporting_errors(*this); }

void give_sigint_back() {
    if (auto action = program_sigint_action())
        sigaction(SIGINT, &*action, nullptr);
}

void SigintWaits::end() {
    if (!waiting_)
        return;
    give_sigint_back();
    if (blocked_ && pthread_equal(pthread_self(), thread_)) {
        unblock_sigint();
        blocked_ = false;
    }
}

bool sigint_waits_somewhere() noexcept { return windows > 0; }

struct SigintDuringSolve::Solve {
    SigintWaits waits;
    bool called_back = false;
};

SigintDuringSolve::SigintDuringSolve() : solve_(std::make_shared<Solve>()) {}

SigintDuringSolve::~SigintDuringSolve() { end_reporting_errors(solve_->waits); }

nb::object SigintDuringSolve::callback(nb::handle callback) const {
    if (!solve_->waits.waiting())
        return nb::borrow(callback);
    // By its first callback the solve has set the optimizer's handler.
    return nb::cpp_function(
        [solve = solve_, callback = nb::borrow(callback)](nb::handle model, nb::handle where) -> nb::object {
            if (!solve->called_back) {
                solve->called_back = true;
                solve->waits.end();
            }
            // The program's callback may let go of the GIL: nanobind's call
            // of this function would swallow the interpreter's unwind.
            return callback.is_none() ? nb::none() : call_that_may_wait(callback, model, where);
        },
        nb::name("call_giving_sigint_back"));
}

}  // namespace plovarix
