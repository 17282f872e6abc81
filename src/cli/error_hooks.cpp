/*
 * Filters the errors that reach sys.excepthook and sys.unraisablehook: one that is a failed write
 * to standard output stops the runs and is swallowed, the rest pass to the hooks found at the
 * start. take_error_hooks fills the two arrays that the hooks read, and put_back_error_hooks
 * empties them, so the calls have to come in that order.
 */
#include "cli/error_hooks.h"
#include "cli/output_failure.h"
#include "compilers/stopping.h"
#include "support/native_function.h"

namespace plovarix {
namespace {

constexpr const char *kHooks[] = {"excepthook", "unraisablehook"};

// The hooks in force before the runs and the runs' own, by the order of
// kHooks. Never freed at exit: the interpreter may be gone by then.
PyObject *previous_hooks[2], *run_hooks[2];

bool takes(nb::handle error) {
    nb::object failure = failed_output(error, running_here() ? Met::in_a_runs_hooks : Met::elsewhere);
    if (failure.is_none())
        return false;
    stop_runs(failure);
    return true;
}

nb::object on_exception(nb::handle type, nb::handle value, nb::handle traceback) {
    if (takes(value))
        return nb::none();
    return nb::handle(previous_hooks[0])(type, value, traceback);
}

nb::object on_unraisable(nb::handle unraisable) {
    if (takes(unraisable.attr("exc_value")))
        return nb::none();
    return nb::handle(previous_hooks[1])(unraisable);
}

}  // namespace

void take_error_hooks() {
    nb::object sys = import("sys");
    nb::object hooks[] = {
        make_function({"on_exception", {"type", "value", "traceback"}, on_exception}, "plovarix.cli", "on_exception"),
        make_function({"on_unraisable", {"unraisable"}, on_unraisable}, "plovarix.cli", "on_unraisable")};
    for (size_t i = 0; i < 2; ++i) {
        // Stored before the run's own hook goes in, because on_exception and on_unraisable call
        // this entry without a null test. The reference released here is given back by Py_CLEAR.
        previous_hooks[i] = nb::object(sys.attr(kHooks[i])).release().ptr();
        run_hooks[i] = hooks[i].release().ptr();
        sys.attr(kHooks[i]) = nb::handle(run_hooks[i]);
    }
}

void put_back_error_hooks() {
    nb::object sys = import("sys");
    for (size_t i = 0; i < 2; ++i) {
        // Null when this hook was not taken or is already back, so a second call changes nothing.
        if (!previous_hooks[i])
            continue;
        if (is(sys.attr(kHooks[i]), run_hooks[i]))
            sys.attr(kHooks[i]) = nb::handle(previous_hooks[i]);
        Py_CLEAR(previous_hooks[i]);
        Py_CLEAR(run_hooks[i]);
    }
}

}  // namespace plovarix
