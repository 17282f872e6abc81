/*
 * Turns signals and failed writes into a stop of the runs, and that stop into the error that ends
 * the command. Signals arrive through end_run, the body's error through take, and finish raises
 * what came of them, so it has to be called last.
 */
#include "cli/early_ends.h"
#include "cli/output_failure.h"
#include "compilers/stopping.h"
#include "support/native_function.h"

namespace plovarix {
namespace {

nb::object end_run(nb::handle signum, nb::handle /*frame*/) {
    stop_runs(stop_for_signal((int) int64_of(signum)));
    return nb::none();
}

// Ends the process with status 1 and no report.
[[noreturn]] void stop_quietly() {
    silence_standard_output();
    raise_instance(steal_checked(PyObject_CallOneArg(PyExc_SystemExit, nb::int_(1).ptr())));
}

}  // namespace

EarlyEnds::EarlyEnds() {
    // Checked before the takeover is set up, so an error raised here leaves nothing to put back.
    if (nb::object missing = missing_output(); !missing.is_none())
        raise_instance(missing);
    nb::handle handler = constant([] {
        return make_function({"end_run", {"signum", "frame"}, end_run}, "plovarix.cli", "end_run");
    });
    takeover_.emplace(handler);
}

void EarlyEnds::take(const nb::python_error &error) {
    if (nb::object failure = failed_output(exception_of(error), Met::in_a_runs_body); !failure.is_none())
        stop_runs(failure);
}

void EarlyEnds::finish() {
    RunTakeover::Ending ending = takeover_->put_back();
    if (ending.raised.is_valid())
        raise_instance(ending.raised);
    if (ending.stop.is_none())
        return;
    if (is_instance(ending.stop, PyExc_BrokenPipeError))
        stop_quietly();
    raise_instance(ending.stop);
}

}  // namespace plovarix
