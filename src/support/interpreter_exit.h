// A thread of ours that the interpreter ends as it finalizes.
//
// From 3.9 to 3.13, a thread that asks for the GIL back while the
// interpreter finalizes is ended by pthread_exit, an unwind
// (abi::__forced_unwind) that aborts the process at a noexcept frame, and
// that would otherwise run our destructors without the GIL while the main
// thread finalizes. Where a thread of ours meets it, it waits for the
// process to end instead, before any destructor of ours runs, as the
// interpreter's own threads do from 3.14 on: the process exits with its
// status, and the keeper (core/keeper.h) ends the solvers and removes the
// instances.
#pragma once

#include <nanobind/nanobind.h>

#include <chrono>
#include <cxxabi.h>
#include <type_traits>

namespace nb = nanobind;

namespace plovarix {

// Blocks every signal in this thread, so that the process's signals go to
// threads that act on them, and waits forever. It touches no Python object.
[[noreturn]] void wait_for_the_process_to_end() noexcept;

// So that no compile meets that unwind at all, where most of its frames
// hold Python objects: as the interpreter exits, before it finalizes, the
// compiles under way in other threads park at their next check point,
// their thread letting go of the GIL for good to wait for the process's
// end, and the exit waits for them to park or to end.
//
// A compile under way in this thread while it lives, with the GIL held.
class CompileUnderWay {
public:
    CompileUnderWay();
    ~CompileUnderWay();
    CompileUnderWay(const CompileUnderWay &) = delete;
    CompileUnderWay &operator=(const CompileUnderWay &) = delete;
};
// At a check point, with the GIL held: parks the thread when the
// interpreter exits from another thread.
void park_if_the_interpreter_exits();
// In an exit handler of the interpreter, with the GIL held: from now on
// the compiles of other threads park.
void park_the_other_compiles();
// Then, the GIL let go: waits until each compile of another thread has
// parked or ended, for `most` at most.
void wait_for_the_other_compiles(std::chrono::milliseconds most);

// Once, before any thread can meet that unwind. This library links its own
// copy of the unwinder (-static-libgcc), and the system's copy drives
// pthread_exit's unwind: ours can catch it only once it has filled a table
// of register sizes, which it does as it runs its first unwind.
void ready_the_unwinder();

// Takes the GIL back after PyEval_SaveThread.
void take_the_gil_back(PyThreadState *thread) noexcept;

// Runs `call` with the GIL let go: it touches no Python object.
template <typename Call>
void without_gil(Call &&call) {
    static_assert(std::is_nothrow_invocable_v<Call>, "the GIL would not be taken back after an exception");
    PyThreadState *thread = PyEval_SaveThread();
    call();
    take_the_gil_back(thread);
}

// callable(*arguments), for a call that may let go of the GIL for long (I/O).
nb::object vectorcall_that_may_wait(nb::handle callable, PyObject *const *arguments, size_t count);
template <typename... Arguments>
nb::object call_that_may_wait(nb::handle callable, const Arguments &...arguments) {
    PyObject *slots[] = {nullptr, nb::handle(arguments).ptr()...};
    return vectorcall_that_may_wait(callable, slots + 1, sizeof...(Arguments));
}

// Lets go of `object` now, for an object whose finalizer runs Python code.
void drop_that_may_wait(nb::object &object);

}  // namespace plovarix
