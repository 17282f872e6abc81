#include "support/interpreter_exit.h"
#include "support/python.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>
#include <unwind.h>

namespace plovarix {

void wait_for_the_process_to_end() noexcept {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;)
        pause();
}

void ready_the_unwinder() {
    // A walk of the stack that stops at its first frame.
    _Unwind_Backtrace([](_Unwind_Context *, void *) { return _URC_NORMAL_STOP; }, nullptr);
}

// Each try block below holds no object with a destructor, so that the
// unwind meets nothing of ours before its catch.

void take_the_gil_back(PyThreadState *thread) noexcept {
    try {
        PyEval_RestoreThread(thread);
    } catch (abi::__forced_unwind &) {
        wait_for_the_process_to_end();
    }
}

nb::object vectorcall_that_may_wait(nb::handle callable, PyObject *const *arguments, size_t count) {
    PyObject *result;
    try {
        result = PyObject_Vectorcall(callable.ptr(), arguments, count | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
    } catch (abi::__forced_unwind &) {
        wait_for_the_process_to_end();
    }
    return steal_checked(result);
}

void drop_that_may_wait(nb::object &object) {
    PyObject *dropped = object.release().ptr();
    try {
        Py_XDECREF(dropped);
    } catch (abi::__forced_unwind &) {
        wait_for_the_process_to_end();
    }
}

}  // namespace plovarix
