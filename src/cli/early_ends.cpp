#include "cli/early_ends.h"

namespace plovarix {
namespace {

constexpr const char *kTerminationSignals[] = {"SIGTERM", "SIGHUP"};

[[noreturn]] void exit_with(nb::handle status) {
    PyErr_SetObject(PyExc_SystemExit, status.ptr());
    throw nb::python_error();
}

nb::object end_run(nb::handle signum, nb::handle /*frame*/) { exit_with(nb::int_(128) + signum); }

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

nb::object on_unraisable(nb::handle state, nb::handle unraisable) {
    if (takes_closed_output(state, unraisable.attr("exc_value")))
        return nb::none();
    return state.attr("unraisablehook")(unraisable);
}

constexpr const char *kHooks[] = {"excepthook", "unraisablehook"};

bool on_main_thread() {
    nb::object threading = import("threading");
    return is(threading.attr("current_thread")(), threading.attr("main_thread")());
}

}  // namespace

EarlyEnds::EarlyEnds() : signal_(import("signal")) {
    nb::object sys = import("sys");
    // The hooks in force, to call for anything else and to put back.
    state_ = import_from("types", "SimpleNamespace")(nb::arg("closed") = false);
    for (const char *hook : kHooks)
        state_.attr(hook) = sys.attr(hook);
    nb::object partial = import_from("functools", "partial");
    sys.attr("excepthook") = partial(make_function({"on_exception", {"state", "type", "value", "traceback"},
                                                    on_exception}, "plovarix.cli", "on_exception"), state_);
    sys.attr("unraisablehook") = partial(make_function({"on_unraisable", {"state", "unraisable"},
                                                        on_unraisable}, "plovarix.cli", "on_unraisable"), state_);
    // Only the main thread may set signal handlers, and only there do they run.
    if (!on_main_thread())
        return;
    nb::object handler = make_function({"end_run", {"signum", "frame"}, end_run}, "plovarix.cli", "end_run");
    for (const char *name : kTerminationSignals)
        previous_handlers_.append(signal_.attr("signal")(signal_.attr(name), handler));
}

EarlyEnds::~EarlyEnds() {
    // Also while an error unwinds the run: what fails here is reported, not raised.
    try {
        for (size_t i = 0; i < nb::len(previous_handlers_); ++i)
            signal_.attr("signal")(signal_.attr(kTerminationSignals[i]), previous_handlers_[i]);
        nb::object sys = import("sys");
        for (const char *hook : kHooks)
            sys.attr(hook) = state_.attr(hook);
    } catch (...) {
        restore_current_exception();
        PyErr_WriteUnraisable(nullptr);
    }
}

bool EarlyEnds::output_closed() const { return truthy(state_.attr("closed")); }

void stop_quietly() {
    silence_output();
    exit_with(nb::int_(1));
}

}  // namespace plovarix
