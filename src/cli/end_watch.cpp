#include "cli/signal_watch.h"
#include "compilers/gurobi/optimizations.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace plovarix {
namespace {

// A solve can begin just after a stop, which the optimizer then forgets:
// the stop is repeated this often.
constexpr int kRestopMilliseconds = 100;

// Every signal blocked in the calling thread while it lives.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked &) = delete;
    SignalsBlocked &operator=(const SignalsBlocked &) = delete;

private:
    sigset_t previous_;
};

void watch(int fd, const std::vector<int> &signals) {
    bool stopping = false;
    for (;;) {
        pollfd polled{fd, POLLIN, 0};
        if (poll(&polled, 1, stopping ? kRestopMilliseconds : -1) > 0) {
            unsigned char numbers[64];
            ssize_t count = read(fd, numbers, sizeof numbers);
            if (count == 0)
                return;  // the run has ended
            for (ssize_t i = 0; i < count; ++i)
                stopping = stopping || std::find(signals.begin(), signals.end(), numbers[i]) != signals.end();
        }
        if (!stopping)
            continue;
        nb::gil_scoped_acquire held;
        try {
            stop_optimizations();
        } catch (...) {
            restore_current_exception();
            PyErr_WriteUnraisable(nullptr);
        }
    }
}

}  // namespace

SignalWatch::SignalWatch(std::vector<int> signals) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        raise_from_errno(errno);
    read_end_ = ends[0];
    write_end_ = ends[1];
    try {
        // The interpreter's signal handler writes to it and must not block.
        if (fcntl(write_end_, F_SETFL, O_NONBLOCK) != 0)
            raise_from_errno(errno);
        {
            // The thread takes no signal: they go to the main thread, where
            // the interpreter's handlers run and whose system calls they
            // interrupt. A new thread starts with its creator's mask.
            SignalsBlocked blocked;
            thread_ = std::thread(watch, read_end_, std::move(signals));
        }
        previous_wakeup_fd_ = import("signal").attr("set_wakeup_fd")(write_end_, nb::arg("warn_on_full_buffer") = false);
    } catch (...) {
        end_thread();
        throw;
    }
}

SignalWatch::~SignalWatch() {
    try {
        import("signal").attr("set_wakeup_fd")(previous_wakeup_fd_);
    } catch (...) {
        restore_current_exception();
        PyErr_WriteUnraisable(nullptr);
    }
    end_thread();
}

void SignalWatch::end_thread() {
    close(write_end_);
    if (thread_.joinable()) {
        // The thread may be waiting for the GIL to stop a solve.
        nb::gil_scoped_release unlocked;
        thread_.join();
    }
    close(read_end_);
}

}  // namespace plovarix
