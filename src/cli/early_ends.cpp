#include "cli/early_ends.h"
#include "compilers/stopping.h"

#include <cerrno>
#include <sys/stat.h>

namespace plovarix {
namespace {

constexpr const char *kEndingSignals[] = {"SIGINT", "SIGTERM", "SIGHUP"};
constexpr const char *kHooks[] = {"excepthook", "unraisablehook"};

nb::object system_exit(nb::handle status) {
    return steal_checked(PyObject_CallOneArg(PyExc_SystemExit, status.ptr()));
}

// Stops the compiles, and has the watch end the solves under way.
void stop(nb::handle error) {
    stop_compiles(error);
    EndWatch::stopped();
}

nb::object end_run(nb::handle signum, nb::handle /*frame*/) {
    stop(system_exit(nb::int_(128) + signum));
    return nb::none();
}

void silence_output() {
    nb::object os = import("os");
    nb::object devnull = os.attr("open")(os.attr("devnull"), os.attr("O_WRONLY"));
    os.attr("dup2")(devnull, import("sys").attr("stdout").attr("fileno")());
    os.attr("close")(devnull);
}

// The solver's log reports a write that fails, a closed or full standard
// output, in sys.excepthook and then in sys.unraisablehook, for each line
// it still writes: the first such error stops the run, which reports it
// once as it ends, and the others are not reported.
bool takes_system_error(nb::handle error) {
    if (!is_instance(error, PyExc_OSError))
        return false;
    stop(error);
    return true;
}

nb::object on_exception(nb::handle previous, nb::handle type, nb::handle value, nb::handle traceback) {
    if (takes_system_error(value))
        return nb::none();
    return previous.attr("excepthook")(type, value, traceback);
}

nb::object on_unraisable(nb::handle previous, nb::handle unraisable) {
    if (takes_system_error(unraisable.attr("exc_value")))
        return nb::none();
    return previous.attr("unraisablehook")(unraisable);
}

bool on_main_thread() {
    nb::object threading = import("threading");
    return is(threading.attr("current_thread")(), threading.attr("main_thread")());
}

// Standard output's fd when it is a pipe or a socket, whose reader can go
// away; -1 otherwise. A terminal that goes sends SIGHUP.
int output_with_reader() {
    PyObject *out = PySys_GetObject("stdout");  // borrowed
    if (!out || out == Py_None)
        return -1;
    PyObject *number = PyObject_CallMethod(out, "fileno", nullptr);
    if (!number) {
        PyErr_Clear();  // a stream of no file: no reader to lose
        return -1;
    }
    int fd = (int) PyLong_AsLong(number);
    Py_DECREF(number);
    PyErr_Clear();
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
        return -1;
    return fd;
}

}  // namespace

EarlyEnds::EarlyEnds() : signal_(import("signal")) {
    nb::object sys = import("sys");
    // The hooks in force, to call for anything else and to put back.
    previous_hooks_ = import_from("types", "SimpleNamespace")();
    for (const char *hook : kHooks)
        previous_hooks_.attr(hook) = sys.attr(hook);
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
    sys.attr("excepthook") = partial(make_function({"on_exception", {"previous", "type", "value", "traceback"},
                                                    on_exception}, "plovarix.cli", "on_exception"), previous_hooks_);
    sys.attr("unraisablehook") = partial(make_function({"on_unraisable", {"previous", "unraisable"},
                                                        on_unraisable}, "plovarix.cli", "on_unraisable"), previous_hooks_);
    stop_when_interrupted(system_exit(nb::int_(128) + signal_.attr("SIGINT")));
    // Only the main thread may set signal handlers, and only there do they run.
    if (!on_main_thread())
        return;
    nb::object handler = make_function({"end_run", {"signum", "frame"}, end_run}, "plovarix.cli", "end_run");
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
    watch_.emplace(numbers, output_with_reader(), output_gone_.ptr());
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
            sys.attr(hook) = previous_hooks_.attr(hook);
    });
    forget_stop();
}

void EarlyEnds::take(const nb::python_error &error) {
    if (error.matches(PyExc_BrokenPipeError))
        stop(error.value());
}

void EarlyEnds::end() const {
    nb::object error = stop_error();
    if (error.is_none())
        return;
    if (is_instance(error, PyExc_BrokenPipeError))
        stop_quietly();
    raise_instance(error);
}

void stop_quietly() {
    silence_output();
    raise_instance(system_exit(nb::int_(1)));
}

}  // namespace plovarix
