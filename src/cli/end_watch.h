// The thread that watches, while the command-line run on the main thread
// lasts, for what ends the runs from outside them: a signal that the run
// takes, which the interpreter tells through its wakeup fd, or which waits
// blocked while the optimizer has a handler of its own in force
// (compilers/gurobi/optimizer_sigint.h); a stop that a run asked; a reader
// of standard output that has gone, or its fd closed meanwhile.
//
// A signal stops the runs from this thread, for the runs in other threads
// to end with its status too. From then on until the run ends, the watch
// ends the runs' solves every 100 ms: a solve holds its thread, and the
// optimizer forgets a stop that comes just before its solve has started.
// A run whose thread does no work for 1.5 s once a signal came is blocked,
// in a write whose retries take no stop say: the watch ends the process by
// the signal's default action, and the keeper (core/keeper.h) ends what it
// leaves. A run that works takes its stop at its next check point, and
// its clean-up, which can take seconds at the largest sizes, ends it.
//
// The thread takes the GIL only to end the solves, and is joined when the
// watch ends, as the run ends or when the interpreter is made to exit
// before that (its exit handlers run before it finalizes): it never
// outlives the run.
#pragma once

#include "support/python.h"

#include <atomic>
#include <pthread.h>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace plovarix {

class EndWatch {
public:
    // Only on the main thread, which alone may set the wakeup fd, and one
    // at a time. `ending` are the signals that the run takes; the bytes of
    // the others go on to the wakeup fd set before. `output` is standard
    // output's fd when its reader can go (watched_output()), or -1.
    EndWatch(std::vector<int> ending, int output);
    // Puts the wakeup fd set before back in force and ends the thread.
    ~EndWatch();
    EndWatch(const EndWatch &) = delete;
    EndWatch &operator=(const EndWatch &) = delete;

    // In a child forked meanwhile, at once: the watch's fds are the
    // child's no more, and the interpreter's wakeup fd writes to the one
    // set before the watch. Async-signal-safe.
    static void forget_in_child() noexcept;
    // In that child, as the interpreter hands it over: puts the wakeup fd
    // set before back in force.
    static void put_back_in_child();

private:
    friend class WatchLoop;
    static void end_at_exit();
    // Idempotent.
    void end();
    void end_thread();

    std::vector<int> ending_;
    int output_;
    int wakeup_[2] = {-1, -1};  // the pipe whose write end is the wakeup fd
    int events_ = -1;           // an eventfd: a stop asked, or the end
    int previous_wakeup_fd_ = -1;
    bool wakeup_taken_ = false;
    clockid_t run_clock_;  // the CPU time of the run's thread
    std::atomic<bool> end_asked_{false};
    pthread_t thread_;
    bool thread_started_ = false;
    pid_t process_;
    nb::object at_exit_;
};

}  // namespace plovarix
