#include "cli/end_watch.h"
#include "compilers/stopping.h"
#include "core/signals_blocked.h"
#include "support/native_function.h"

#include <cerrno>
#include <csignal>
#include <cxxabi.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace plovarix {
namespace {

constexpr int kRestopMilliseconds = 100;
// Not a signal's number: the byte of a stop that the main thread asked.
constexpr unsigned char kStoppedByte = 0;

// The GIL is taken without nanobind's noexcept scope: the interpreter ends
// a thread that waits for the GIL while it finalizes by unwinding it, and
// that unwinding must end this thread, not abort the process.
void end_solves_holding_the_gil() {
    PyGILState_STATE state = PyGILState_Ensure();
    try {
        end_solves();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
        restore_current_exception();
        PyErr_WriteUnraisable(nullptr);
    }
    PyGILState_Release(state);
}

struct Watched {
    int wakeup;           // the read end of the wakeup fd
    int previous_wakeup;  // or -1
    int output;           // or -1
    PyObject *output_gone;
    std::vector<int> ending;
};

// A run that has not ended this long after a signal is blocked for good,
// in a write to a full pipe say, whose retries take no stop.
constexpr auto kGrace = std::chrono::milliseconds(1500);

// Ends the process by the default action of `number` (the keeper ends
// its solvers and removes their instances).
[[noreturn]] void end_by_default_action(int number) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(number, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    _exit(128 + number);  // should the signal not end it
}

void watch(Watched watched) {
    using Clock = std::chrono::steady_clock;
    int signalled = 0;  // the first ending signal
    Clock::time_point deadline;
    bool stopping = false;
    for (;;) {
        int timeout = stopping ? kRestopMilliseconds : -1;
        if (signalled) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = (int) std::clamp<long long>(left, 0, timeout);
        }
        pollfd polled[2] = {{watched.wakeup, POLLIN, 0}, {watched.output, 0, 0}};
        if (poll(polled, 2, timeout) > 0) {
            if (polled[0].revents) {
                unsigned char bytes[64];
                ssize_t count = read(watched.wakeup, bytes, sizeof bytes);
                if (count == 0)
                    return;  // the run has ended
                for (ssize_t i = 0; i < count; ++i) {
                    auto &ending = watched.ending;
                    if (bytes[i] == kStoppedByte) {
                        stopping = true;
                    } else if (std::find(ending.begin(), ending.end(), bytes[i]) != ending.end()) {
                        stopping = true;
                        if (!signalled) {
                            signalled = bytes[i];
                            deadline = Clock::now() + kGrace;
                        }
                    } else if (watched.previous_wakeup >= 0) {
                        (void) !write(watched.previous_wakeup, &bytes[i], 1);
                    }
                }
            }
            // An fd closed during the run counts as a reader gone, and poll
            // would report it at once from then on.
            if (polled[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                watched.output = -1;  // poll ignores it from now on
                stop_compiles_from_any_thread(watched.output_gone);
                stopping = true;
            }
        }
        if (signalled && Clock::now() >= deadline)
            end_by_default_action(signalled);
        if (stopping && solves_under_way())
            end_solves_holding_the_gil();
    }
}

// The one watch in force, on the main thread.
EndWatch *in_force = nullptr;

}  // namespace

EndWatch::EndWatch(std::vector<int> ending, int output, PyObject *output_gone) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        raise_from_errno(errno);
    read_end_ = ends[0];
    write_end_ = ends[1];
    try {
        // The interpreter's signal handler writes to it and must not block.
        if (fcntl(write_end_, F_SETFL, O_NONBLOCK) != 0)
            raise_from_errno(errno);
        previous_wakeup_fd_ = import("signal").attr("set_wakeup_fd")(write_end_, nb::arg("warn_on_full_buffer") = false);
        {
            // The thread takes no signal: they go to the main thread, where
            // the interpreter's handlers run and whose system calls they
            // interrupt. A new thread starts with its creator's mask.
            SignalsBlocked blocked;
            thread_ = std::thread(watch, Watched{read_end_, (int) int64_of(previous_wakeup_fd_), output,
                                                 output_gone, std::move(ending)});
        }
        at_exit_ = make_function({"end_watch", {}, end_at_exit}, "plovarix.cli", "end_watch");
        import("atexit").attr("register")(at_exit_);
    } catch (...) {
        end_thread();
        throw;
    }
    in_force = this;
}

EndWatch::~EndWatch() {
    in_force = nullptr;
    try {
        import("atexit").attr("unregister")(at_exit_);
    } catch (...) {
        restore_current_exception();
        PyErr_WriteUnraisable(nullptr);
    }
    end_thread();
}

void EndWatch::stopped() noexcept {
    if (in_force)
        (void) !write(in_force->write_end_, &kStoppedByte, 1);
}

void EndWatch::end_at_exit() {
    if (in_force)
        in_force->end_thread();
}

void EndWatch::end_thread() noexcept {
    if (previous_wakeup_fd_.is_valid()) {
        try {
            import("signal").attr("set_wakeup_fd")(previous_wakeup_fd_);
        } catch (...) {
            restore_current_exception();
            PyErr_WriteUnraisable(nullptr);
        }
        previous_wakeup_fd_.reset();
    }
    // The thread reads what the pipe still holds, then its end.
    if (write_end_ >= 0)
        close(std::exchange(write_end_, -1));
    if (thread_.joinable()) {
        // The thread may be waiting for the GIL to end a solve.
        nb::gil_scoped_release unlocked;
        thread_.join();
    }
    if (read_end_ >= 0)
        close(std::exchange(read_end_, -1));
}

}  // namespace plovarix
