#include "cli/run_takeover.h"
#include "cli/error_hooks.h"
#include "cli/held_signals.h"
#include "cli/output_failure.h"
#include "compilers/gurobi/optimizer_sigint.h"
#include "compilers/stopping.h"
#include "support/interpreter_exit.h"
#include "support/native_function.h"

#include <csignal>
#include <functional>
#include <pthread.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plovarix {
namespace {

constexpr const char *kEndingSignals[] = {"SIGINT", "SIGTERM", "SIGHUP"};
constexpr size_t kMostSignals = std::size(kEndingSignals);

// The signals that the run on the main thread took: static, for a child
// forked meanwhile to find them.
struct TakenSignals {
    const RunTakeover *by = nullptr;
    size_t count = 0;
    int numbers[kMostSignals];
    PyObject *handlers[kMostSignals];          // the interpreter's, before; owned
    struct sigaction actions[kMostSignals];    // to put back

    std::vector<int> all() const { return {numbers, numbers + count}; }
} taken;

bool on_main_thread() {
    nb::object threading = import("threading");
    return is(threading.attr("current_thread")(), threading.attr("main_thread")());
}

// The whole action in force before, where it is the one the interpreter
// sets for the handler it had; otherwise (a handler of the optimizer's,
// say, was in force) the interpreter's own for that handler. `interpreters`
// is the action the interpreter set for a handler of Python's.
struct sigaction action_to_put_back(const struct sigaction &before, const struct sigaction &interpreters,
                                    nb::handle previous) {
    nb::object signal = import("signal");
    struct sigaction expected = interpreters;
    if (is(previous, signal.attr("SIG_DFL")))
        expected.sa_handler = SIG_DFL;
    bool same = !(before.sa_flags & SA_SIGINFO) && before.sa_handler == expected.sa_handler;
    return same ? before : expected;
}

// Runs `step`; the first error of all such steps is kept in `raised`.
bool keeping_error(nb::object &raised, const std::function<void()> &step) {
    try {
        step();
        return true;
    } catch (...) {
        restore_current_exception();
        nb::python_error error;
        if (!raised.is_valid())
            raised = exception_of(error);
        return false;
    }
}

// signal.signal() first runs the handlers of the signals that came, and
// sets nothing when one of them raises. Each failed attempt has run one
// such handler, so that the attempts end; the first error is kept.
void set_handler_back(nb::handle signal, int number, nb::handle handler, nb::object &raised) {
    for (int attempt = 0; attempt < NSIG; ++attempt)
        if (keeping_error(raised, [&] { signal.attr("signal")(number, handler); }))
            return;
}

void put_back_handlers(HeldSignals &held, nb::object &raised) {
    nb::object signal = import("signal");
    for (size_t i = 0; i < taken.count; ++i) {
        set_handler_back(signal, taken.numbers[i], taken.handlers[i], raised);
        held.hold_again(taken.numbers[i], taken.actions[i]);
    }
}

void forget_taken_signals() {
    for (size_t i = 0; i < taken.count; ++i)
        Py_CLEAR(taken.handlers[i]);
    taken = {};
}

// The ending signals that a run may take: an ignored signal stays ignored,
// and a handler set from outside the interpreter could not be put back.
std::vector<int> signals_to_take(nb::handle signal) {
    std::vector<int> numbers;
    for (const char *name : kEndingSignals) {
        int number = (int) int64_of(signal.attr(name));
        nb::object handler = signal.attr("getsignal")(number);
        if (!is(handler, signal.attr("SIG_IGN")) && !handler.is_none())
            numbers.push_back(number);
    }
    return numbers;
}

void take_signal(nb::handle signal, int number, nb::handle on_signal) {
    struct sigaction before, interpreters;
    sigaction(number, nullptr, &before);
    nb::object previous = signal.attr("signal")(number, on_signal);
    sigaction(number, nullptr, &interpreters);
    size_t i = taken.count++;
    taken.numbers[i] = number;
    taken.handlers[i] = previous.release().ptr();
    taken.actions[i] = action_to_put_back(before, interpreters, taken.handlers[i]);
    if (number == SIGINT)
        set_sigint_stop(stop_for_signal(SIGINT), interpreters);
}

// A child forked while runs are in force, as the fork returns: only
// async-signal-safe calls.
void forget_runs_in_forked_child() {
    EndWatch::forget_in_child();
    for (size_t i = 0; i < taken.count; ++i)
        sigaction(taken.numbers[i], &taken.actions[i], nullptr);
    forget_runs_in_child();
}

// The same child, as the interpreter hands it over.
void put_back_in_forked_child() {
    EndWatch::put_back_in_child();
    nb::object signal = import("signal");
    for (size_t i = 0; i < taken.count; ++i) {
        signal.attr("signal")(taken.numbers[i], nb::handle(taken.handlers[i]));
        sigaction(taken.numbers[i], &taken.actions[i], nullptr);
    }
    forget_taken_signals();
    give_sigint_back();
    put_back_error_hooks();
}

void put_back_in_forked_children() {
    static bool registered = false;
    if (registered)
        return;
    import("os").attr("register_at_fork")(nb::arg("after_in_child") = make_function(
        {"put_back_in_forked_child", {}, put_back_in_forked_child}, "plovarix.cli", "put_back_in_forked_child"));
    pthread_atfork(nullptr, nullptr, forget_runs_in_forked_child);
    registered = true;
}

}  // namespace

RunTakeover::RunTakeover(nb::handle on_signal) : process_(getpid()) {
    put_back_in_forked_children();
    bool first = enter_run();
    try {
        if (first)
            take_error_hooks();
        if (!taken.by && on_main_thread())
            take_signals(on_signal);
    } catch (abi::__forced_unwind &) {
        wait_for_the_process_to_end();
    } catch (...) {
        // No destructor runs after a constructor throws.
        Ending ending = put_back();
        if (ending.raised.is_valid())
            write_unraisable(ending.raised);
        throw;
    }
}

void RunTakeover::take_signals(nb::handle on_signal) {
    nb::object signal = import("signal");
    std::vector<int> numbers = signals_to_take(signal);
    watch_.emplace(numbers, watched_output());
    taken.by = this;
    for (int number : numbers)
        take_signal(signal, number, on_signal);
}

void RunTakeover::put_back_signals(std::optional<HeldSignals> &held, nb::object &raised) {
    watch_.reset();
    held.emplace(taken.all());
    // The handlers of signals that came: the run's ask their stops.
    keeping_error(raised, run_signal_handlers);
    put_back_handlers(*held, raised);
    forget_sigint_stop();
}

RunTakeover::Ending RunTakeover::put_back() {
    Ending ending{nb::object(), nb::none()};
    // A child forked meanwhile has nothing of the run's to put back.
    if (std::exchange(put_back_, true) || process_ != getpid())
        return ending;
    bool signals = taken.by == this;
    std::optional<HeldSignals> held;
    if (signals)
        put_back_signals(held, ending.raised);
    ending.stop = stop_error();
    if (leave_run()) {
        keeping_error(ending.raised, put_back_error_hooks);
        forget_stop();
    }
    held.reset();
    // Kept until now for a child forked meanwhile, whose signals then have
    // the actions that release has put back.
    if (signals)
        forget_taken_signals();
    // The handlers of the signals held meanwhile, raised again.
    keeping_error(ending.raised, run_signal_handlers);
    return ending;
}

RunTakeover::~RunTakeover() {
    // Unwinding an error of C++: what a handler put back raised is reported.
    Ending ending = put_back();
    if (ending.raised.is_valid())
        write_unraisable(ending.raised);
}

}  // namespace plovarix
