/*
 * Keeps threads of this library from being unwound while the interpreter finalizes: they sleep
 * until the process ends instead. The exiting thread calls park_the_other_compiles first and
 * wait_for_the_other_compiles second, which polls the counts kept by CompileUnderWay and
 * park_if_the_interpreter_exits. Other functions catch the forced unwind around a single
 * interpreter call.
 */
#include "support/interpreter_exit.h"
#include "support/python.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <unwind.h>

namespace plovarix {

void wait_for_the_process_to_end() noexcept {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;)
        pause();
}

namespace {

// The GIL guards all but the atomics.
thread_local size_t compiles_here = 0;
std::atomic<size_t> threads_compiling{0}, threads_parked{0};
bool exiting = false;
pthread_t exiting_thread;

// A parked thread stays in threads_compiling, so it is subtracted: with 3 compiling, 1 of them
// parked and this thread another, 1 is left to wait for.
size_t compiles_elsewhere() {
    return threads_compiling - threads_parked - (compiles_here > 0 ? 1 : 0);
}

}  // namespace

// Nested compiles of one thread count once.
CompileUnderWay::CompileUnderWay() {
    if (compiles_here++ == 0)
        ++threads_compiling;
}

CompileUnderWay::~CompileUnderWay() {
    if (--compiles_here == 0)
        --threads_compiling;
}

void park_if_the_interpreter_exits() {
    // A thread without a compile must not count as parked: compiles_elsewhere would subtract what
    // was never added.
    if (!exiting || pthread_equal(pthread_self(), exiting_thread) || compiles_here == 0)
        return;
    ++threads_parked;
    PyEval_SaveThread();
    wait_for_the_process_to_end();
}

void park_the_other_compiles() {
    // A child that another thread forks meanwhile exits nothing.
    static bool registered = false;
    if (!std::exchange(registered, true))
        pthread_atfork(nullptr, nullptr, [] {
            // Only the forking thread lives on in the child, so the counts restart from its own
            // compile.
            exiting = false;
            threads_compiling = compiles_here > 0 ? 1 : 0;
            threads_parked = 0;
        });
    exiting = true;
    exiting_thread = pthread_self();
}

void wait_for_the_other_compiles(std::chrono::milliseconds most) {
    auto deadline = std::chrono::steady_clock::now() + most;
    without_gil([&]() noexcept {
        while (compiles_elsewhere() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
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
        // The offset flag lets the callee overwrite arguments[-1] during the call, so the caller
        // must provide that slot.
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
