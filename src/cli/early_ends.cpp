#include "cli/early_ends.h"
#include "compilers/gurobi/optimizations.h"

namespace plovarix {
namespace {

constexpr const char *kEndingSignals[] = {"SIGINT", "SIGTERM", "SIGHUP"};

[[noreturn]] void exit_with(nb::handle status) {
    PyErr_SetObject(PyExc_SystemExit, status.ptr());
    throw nb::python_error();
}

nb::object end_run(nb::handle state, nb::handle signum, nb::handle /*frame*/) {
    if (!state.attr("signal").is_none())
        return nb::none();  // the run is ending: its clean-up must not be cut short
    state.attr("signal") = signum;
    nb::object exit = steal_checked(PyObject_CallOneArg(PyExc_SystemExit, (nb::int_(128) + signum).ptr()));
    state.attr("exit") = exit;
    raise_instance(exit);
}

void silence_output() {
    nb::object os = import("os");
    nb::object devnull = os.attr("open")(os.attr("devnull"), os.attr("O_WRONLY"));
    os.attr("dup2")(devnull, import("sys").attr("stdout").attr("fileno")());
    os.attr("close")(devnull);
}

// The solver's log reports a write that failed in sys.excepthook and then
// in sys.unraisablehook, line after line: while a run is under way, a
// closed standard output there is taken note of and silenced.
bool takes_closed_output(nb::handle state, nb::handle error) {
    if (!is_instance(error, PyExc_BrokenPipeError))
        return false;
    if (!truthy(state.attr("closed"))) {
        silence_output();
        state.attr("closed") = true;
    }
    return true;
}

nb::object on_exception(nb::handle state, nb::handle type, nb::handle value, nb::handle traceback) {
    if (takes_closed_output(state, value))
        return nb::none();
    return state.attr("excepthook")(type, value, traceback);
}

// A finalizer swallows what it raises: the exit of a signal that met one is
// not reported, and the run still ends with its status.
nb::object on_unraisable(nb::handle state, nb::handle unraisable) {
    nb::object error = unraisable.attr("exc_value");
    if (is(error, state.attr("exit")) || takes_closed_output(state, error))
        return nb::none();
    return state.attr("unraisablehook")(unraisable);
}

constexpr const char *kHooks[] = {"excepthook", "unraisablehook"};

bool on_main_thread() {
    nb::object threading = import("threading");
    return is(threading.attr("current_thread")(), threading.attr("main_thread")());
}

}  // namespace

EarlyEnds::EarlyEnds() : signal_(import("signal")), interrupted_optimizations_(interrupted_optimizations()) {
    nb::object sys = import("sys");
    // The hooks in force, to call for anything else and to put back.
    state_ = import_from("types", "SimpleNamespace")(nb::arg("closed") = false, nb::arg("signal") = nb::none(),
                                                     nb::arg("exit") = nb::none());
    for (const char *hook : kHooks)
        state_.attr(hook) = sys.attr(hook);
    try {
        take_over();
    } catch (...) {
        put_back();
        throw;
    }
}

void EarlyEnds::take_over() {
    nb::object sys = import("sys");
    nb::object partial = import_from("functools", "partial");
    sys.attr("excepthook") = partial(make_function({"on_exception", {"state", "type", "value", "traceback"},
                                                    on_exception}, "plovarix.cli", "on_exception"), state_);
    sys.attr("unraisablehook") = partial(make_function({"on_unraisable", {"state", "unraisable"},
                                                        on_unraisable}, "plovarix.cli", "on_unraisable"), state_);
    // Only the main thread may set signal handlers, and only there do they run.
    if (!on_main_thread())
        return;
    nb::object handler = partial(make_function({"end_run", {"state", "signum", "frame"}, end_run}, "plovarix.cli",
                                               "end_run"), state_);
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
    watch_.emplace(numbers);
    for (int number : numbers) {
        nb::object previous = signal_.attr("signal")(number, handler);
        taken_.append(number);
        previous_handlers_.append(previous);
    }
}

EarlyEnds::~EarlyEnds() { put_back(); }

void EarlyEnds::put_back() noexcept {
    // Also while an error unwinds the run: what fails here is reported, not
    // raised, and the rest is put back all the same. Setting a handler runs
    // those of signals pending, which may fail.
    auto step = [](const std::function<void()> &body) {
        try {
            body();
        } catch (...) {
            restore_current_exception();
            PyErr_WriteUnraisable(nullptr);
        }
    };
    for (size_t i = 0; i < nb::len(taken_); ++i)
        step([&] { signal_.attr("signal")(taken_[i], previous_handlers_[i]); });
    watch_.reset();
    step([&] {
        nb::object sys = import("sys");
        for (const char *hook : kHooks)
            sys.attr(hook) = state_.attr(hook);
    });
}

bool EarlyEnds::output_closed() const { return truthy(state_.attr("closed")); }

bool EarlyEnds::interrupted() {
    // A signal that came while the interpreter ran no code of its own (the
    // optimizer's solve) has yet to meet its handler.
    if (PyErr_CheckSignals() != 0) {
        nb::python_error error;
        if (!is(error.value(), state_.attr("exit")))
            throw error;
    }
    return !state_.attr("signal").is_none() || interrupted_optimizations() > interrupted_optimizations_;
}

void EarlyEnds::end_interrupted() const {
    nb::object signum = state_.attr("signal");
    exit_with(nb::int_(128) + (signum.is_none() ? signal_.attr("SIGINT") : signum));
}

void stop_quietly() {
    silence_output();
    exit_with(nb::int_(1));
}

}  // namespace plovarix
