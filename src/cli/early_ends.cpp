#include "cli/early_ends.h"
#include "cli/error_hooks.h"
#include "cli/held_signals.h"
#include "cli/output_failure.h"
#include "compilers/stopping.h"
#include "support/native_function.h"

#include <cerrno>
#include <functional>

namespace plovarix {
namespace {

constexpr const char *kEndingSignals[] = {"SIGINT", "SIGTERM", "SIGHUP"};

// The runs under way, in all threads and in this one, and the one that has
// the signals.
size_t runs = 0;
thread_local size_t runs_here = 0;
const EarlyEnds *taking_signals = nullptr;

nb::object system_exit(nb::handle status) {
    return steal_checked(PyObject_CallOneArg(PyExc_SystemExit, status.ptr()));
}

nb::object end_run(nb::handle signum, nb::handle /*frame*/) {
    stop_runs(system_exit(nb::int_(128) + signum));
    return nb::none();
}

// Ends the process with status 1 and no report, its standard output
// pointing at the null device, so that the interpreter's last flush finds
// no closed pipe either.
[[noreturn]] void stop_quietly() {
    nb::object os = import("os");
    nb::object devnull = os.attr("open")(os.attr("devnull"), os.attr("O_WRONLY"));
    os.attr("dup2")(devnull, import("sys").attr("stdout").attr("fileno")());
    os.attr("close")(devnull);
    raise_instance(system_exit(nb::int_(1)));
}

bool on_main_thread() {
    nb::object threading = import("threading");
    return is(threading.attr("current_thread")(), threading.attr("main_thread")());
}

// Runs `step`; the first error of all such steps is kept in `raised`.
bool keeping_error(nb::object &raised, const std::function<void()> &step) {
    try {
        step();
        return true;
    } catch (nb::python_error &error) {
        if (!raised.is_valid())
            raised = exception_of(error);
        return false;
    }
}

void run_pending_handlers() { check_status(PyErr_CheckSignals()); }

}  // namespace

bool running_here() { return runs_here > 0; }

void stop_runs(nb::handle error) {
    stop_compiles(error);
    EndWatch::stopped();
}

EarlyEnds::EarlyEnds() : signal_(import("signal")) {
    if (nb::object missing = missing_output(); !missing.is_none())
        raise_instance(missing);
    ++runs;
    ++runs_here;
    try {
        if (runs == 1)
            take_error_hooks();
        take_signals();
    } catch (...) {
        finished_ = true;
        put_back();
        throw;
    }
}

void EarlyEnds::take_signals() {
    // Only the main thread may set signal handlers, and only there do they
    // run; a run that a run on it starts leaves them to that one.
    if (!on_main_thread() || taking_signals)
        return;
    std::vector<int> numbers;
    for (const char *name : kEndingSignals) {
        nb::object number = signal_.attr(name);
        nb::object previous = signal_.attr("getsignal")(number);
        // An ignored signal stays ignored; a handler set from outside the
        // interpreter could not be put back.
        if (is(previous, signal_.attr("SIG_IGN")) || previous.is_none())
            continue;
        numbers.push_back((int) int64_of(number));
    }
    output_gone_ = nb::handle(PyExc_BrokenPipeError)(EPIPE, import("os").attr("strerror")(EPIPE));
    watch_.emplace(numbers, watched_output(), output_gone_.ptr());
    taking_signals = this;
    nb::object handler = make_function({"end_run", {"signum", "frame"}, end_run}, "plovarix.cli", "end_run");
    for (int number : numbers) {
        nb::object previous = signal_.attr("signal")(number, handler);
        taken_.push_back(number);
        previous_handlers_.append(previous);
        if (number == SIGINT)
            set_sigint_stop(system_exit(nb::int_(128 + SIGINT)));
    }
}

EarlyEnds::Ending EarlyEnds::put_back() {
    Ending ending;
    {
        std::optional<HeldSignals> held;
        if (taking_signals == this) {
            held.emplace(taken_);
            // The handlers of signals that came before: the run's ask their
            // stops.
            keeping_error(ending.raised, run_pending_handlers);
            for (size_t i = 0; i < taken_.size(); ++i) {
                // Setting a handler first runs those of signals pending, and
                // fails where one raises: each attempt runs one at least.
                auto set = [&] { signal_.attr("signal")(taken_[i], previous_handlers_[i]); };
                for (int attempt = 0; attempt < NSIG && !keeping_error(ending.raised, set); ++attempt) {
                }
                held->hold(taken_[i]);
            }
            set_sigint_stop(nb::none());
            watch_.reset();
            taking_signals = nullptr;
        }
        ending.stop = stop_error();
        --runs_here;
        if (--runs == 0) {
            keeping_error(ending.raised, put_back_error_hooks);
            forget_stop();
        }
    }
    // The signals held meanwhile, raised again.
    keeping_error(ending.raised, run_pending_handlers);
    return ending;
}

EarlyEnds::~EarlyEnds() {
    if (finished_)
        return;
    // Unwinding an error of C++: what a handler put back raised is reported.
    Ending ending = put_back();
    if (ending.raised.is_valid()) {
        PyErr_SetObject((PyObject *) Py_TYPE(ending.raised.ptr()), ending.raised.ptr());
        PyErr_WriteUnraisable(nullptr);
    }
}

void EarlyEnds::take(const nb::python_error &error) {
    if (nb::object failure = failed_output(exception_of(error), false); !failure.is_none())
        stop_runs(failure);
}

void EarlyEnds::finish() {
    finished_ = true;
    Ending ending = put_back();
    if (ending.raised.is_valid())
        raise_instance(ending.raised);
    if (ending.stop.is_none())
        return;
    if (is_instance(ending.stop, PyExc_BrokenPipeError))
        stop_quietly();
    raise_instance(ending.stop);
}

}  // namespace plovarix
