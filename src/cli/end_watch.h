// The thread that watches, while a command-line run lasts, for what ends
// it from outside: a signal that ends a run, which the interpreter tells
// through its wakeup fd, a stop that the main thread asks, and a reader of
// standard output that has gone (or an fd closed meanwhile). From then on
// until the run ends, it ends the solves under way every 100 ms: a solve
// holds the main thread, where the signal handlers run, and the optimizer
// forgets a stop that comes just before it has started. A run that has
// not ended 1.5 s after such a signal, its main thread blocked in a write
// whose retries take no stop, ends by the signal's default action, and the
// keeper (core/keeper.h) ends what it leaves.
//
// The thread takes the GIL only while a solve is under way, and is joined
// when the watch is destroyed, or when the interpreter is made to exit
// before that (its exit handlers run before it finalizes): it never
// outlives the run, and never meets the interpreter finalizing.
#pragma once

#include "support/python.h"

#include <thread>
#include <vector>

namespace plovarix {

class EndWatch {
public:
    // Only on the main thread, which alone may set the wakeup fd, and one
    // at a time. The bytes of the signals other than `ending` go on to the
    // wakeup fd set before. When `output` (an fd, or -1) has lost its
    // reader, `output_gone`, which must outlive the watch, is the error of
    // the compiles' stop.
    EndWatch(std::vector<int> ending, int output, PyObject *output_gone);
    // Puts the wakeup fd set before back in force and ends the thread.
    ~EndWatch();
    EndWatch(const EndWatch &) = delete;
    EndWatch &operator=(const EndWatch &) = delete;

    // Tells the watch in force, if any, that the main thread asked the
    // compiles to stop.
    static void stopped() noexcept;

private:
    // Idempotent.
    void end_thread() noexcept;
    static void end_at_exit();

    int read_end_ = -1, write_end_ = -1;
    nb::object previous_wakeup_fd_, at_exit_;
    std::thread thread_;
};

}  // namespace plovarix
