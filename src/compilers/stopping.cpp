#include "compilers/stopping.h"

#include <atomic>

namespace plovarix {
namespace {

// The GIL guards all but the atomics.
PyObject *asked = nullptr, *interruption = nullptr;
std::atomic<PyObject *> asked_from_any_thread{nullptr};
std::atomic<size_t> solves_running{0};

// The solvers that SolveUnderWay holds.
nb::handle solvers() {
    return constant([] { return nb::list(); });
}

void take_stop_from_any_thread() {
    if (PyObject *error = asked_from_any_thread.load(); error && !asked)
        asked = new_ref(error);
}

}  // namespace

void stop_compiles(nb::handle error) {
    take_stop_from_any_thread();
    if (!asked)
        asked = new_ref(error.ptr());
}

void stop_compiles_from_any_thread(PyObject *error) noexcept {
    PyObject *none = nullptr;
    asked_from_any_thread.compare_exchange_strong(none, error);
}

void check_for_stop() {
    check_status(PyErr_CheckSignals());
    nb::object error = stop_error();
    if (!error.is_none())
        raise_instance(error);
}

nb::object stop_error() {
    take_stop_from_any_thread();
    return asked ? nb::borrow(asked) : nb::none();
}

void forget_stop() {
    Py_CLEAR(asked);
    asked_from_any_thread = nullptr;
}

void set_sigint_stop(nb::handle error) {
    Py_XSETREF(interruption, error.is_none() ? nullptr : new_ref(error.ptr()));
}

nb::handle sigint_stop() { return interruption ? interruption : Py_None; }

SolveUnderWay::SolveUnderWay(nb::handle solver) : solver_(solver) {
    check_status(PyList_Append(solvers().ptr(), solver.ptr()));
    ++solves_running;
}

SolveUnderWay::~SolveUnderWay() {
    --solves_running;
    PyObject *list = solvers().ptr();
    for (Py_ssize_t i = PyList_GET_SIZE(list) - 1; i >= 0; --i)
        if (PyList_GET_ITEM(list, i) == solver_.ptr()) {
            // Deleting an item that is there cannot fail.
            PyList_SetSlice(list, i, i + 1, nullptr);
            return;
        }
}

void SolveUnderWay::ended_interrupted() {
    // The handlers of the signals that came during the solve, which could
    // not run then, ask their stops first.
    check_status(PyErr_CheckSignals());
    if (interruption)
        stop_compiles(interruption);
}

bool solves_under_way() { return solves_running > 0; }

void end_solves() {
    for (nb::handle solver : list_of(solvers()))
        solver.attr("terminate")();
}

}  // namespace plovarix
