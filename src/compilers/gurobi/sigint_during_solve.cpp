/*
 * Holds SIGINT back in the solving thread until the solve's first callback, then puts back the
 * action in force before the solves. The constructor saves that action when no other solve is
 * under way, and blocks the signal; callback() binds the solve's state to call_giving_back, which
 * restores and unblocks once; the destructor finishes what a solve without callbacks left undone.
 * Overlapping solves share the count, the saved action and the decision, and rely on the GIL to
 * guard them.
 */
#include "compilers/gurobi/sigint_during_solve.h"
#include "compilers/stopping.h"
#include "support/native_function.h"

#include <csignal>
#include <pthread.h>

namespace plovarix {
namespace {

// Shared by the solves under way.
size_t solves = 0;
struct sigaction before_solves;
// Decided along with before_solves when the count leaves zero, then kept for solves that overlap:
// one starting later could find the optimizer's handler in force and take it for the program's.
bool giving_back = false;

struct Solve {
    bool given_back = false;
    bool blocked = false;  // SIGINT, in `thread`
    pthread_t thread;
};

sigset_t only_sigint() {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGINT);
    return only;
}

void unblock(Solve &solve) {
    sigset_t only = only_sigint();
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    solve.blocked = false;
}

Solve &solve_of(nb::handle capsule) { return *static_cast<Solve *>(nb::borrow<nb::capsule>(capsule).data()); }

// By then the optimizer has set its handler, which it puts back itself as
// the solve returns.
nb::object call_giving_back(nb::handle state, nb::handle callback, nb::handle model, nb::handle where) {
    Solve &solve = solve_of(state);
    if (!solve.given_back) {
        solve.given_back = true;
        sigaction(SIGINT, &before_solves, nullptr);
        // A signal mask belongs to one thread, so a callback run in another thread leaves the
        // unblocking to the destructor.
        if (solve.blocked && pthread_equal(pthread_self(), solve.thread))
            unblock(solve);
    }
    return callback.is_none() ? nb::none() : nb::borrow(callback)(model, where);
}

}  // namespace

SigintDuringSolve::SigintDuringSolve() {
    if (solves == 0) {
        sigaction(SIGINT, nullptr, &before_solves);
        bool ignored = !(before_solves.sa_flags & SA_SIGINFO) && before_solves.sa_handler == SIG_IGN;
        giving_back = ignored || !sigint_stop().is_none();
    }
    if (giving_back) {
        Solve *solve = new Solve;
        state_ = nb::capsule(solve, [](void *data) noexcept { delete static_cast<Solve *>(data); });
        solve->thread = pthread_self();
        sigset_t only = only_sigint(), mask;
        pthread_sigmask(SIG_BLOCK, &only, &mask);
        // The mask is the one from before the call: where the caller already had SIGINT blocked,
        // it stays blocked after the solve.
        solve->blocked = !sigismember(&mask, SIGINT);
    }
    ++solves;
}

SigintDuringSolve::~SigintDuringSolve() {
    // Solves in other threads may have left the optimizer's handler.
    if (--solves == 0 && giving_back)
        sigaction(SIGINT, &before_solves, nullptr);
    if (state_.is_valid() && solve_of(state_).blocked)
        unblock(solve_of(state_));
}

nb::object SigintDuringSolve::callback(nb::handle callback) const {
    if (!state_.is_valid())
        return nb::borrow(callback);
    nb::handle giving = constant([] {
        return make_function({"call_giving_back", {"state", "callback", "model", "where"}, call_giving_back},
                             "plovarix.compilers.gurobi", "call_giving_back");
    });
    return import_from("functools", "partial")(giving, state_, callback);
}

}  // namespace plovarix
