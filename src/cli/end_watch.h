// A thread that the interpreter wakes, through its wakeup fd, when one of
// the given signals comes, and that from then on stops the optimizations
// under way until the run ends: the handler of a signal cannot run while
// the optimizer holds the main thread, and a solve that starts after the
// signal, before the handler has run, must end too.
#pragma once

#include "support/python.h"

#include <thread>
#include <vector>

namespace plovarix {

class SignalWatch {
public:
    // Only on the main thread, which alone may set the wakeup fd.
    explicit SignalWatch(std::vector<int> signals);
    // Puts the wakeup fd in force before back and ends the thread.
    ~SignalWatch();
    SignalWatch(const SignalWatch &) = delete;
    SignalWatch &operator=(const SignalWatch &) = delete;

private:
    void end_thread();

    int read_end_ = -1, write_end_ = -1;
    nb::object previous_wakeup_fd_;
    std::thread thread_;
};

}  // namespace plovarix
