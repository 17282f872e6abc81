#include "cli/end_watch.h"
#include "compilers/gurobi/optimizer_sigint.h"
#include "compilers/stopping.h"
#include "core/one_signal.h"
#include "core/signals_blocked.h"
#include "support/native_function.h"
#include "support/interpreter_exit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace plovarix {
namespace {

using Clock = std::chrono::steady_clock;

// How often the watch looks again: at the solves to end once a stop is
// asked, at the work of the run's thread, at standard output (poll does
// not see an fd closed while it waits), and for a SIGINT that waits.
constexpr int kLookMilliseconds = 100;
// A run whose thread does no work for so long once a signal came is
// blocked.
constexpr auto kGrace = std::chrono::milliseconds(1500);

// The one watch in force, on the main thread.
EndWatch *in_force = nullptr;

// The GIL is taken without nanobind's noexcept scope: the interpreter ends
// a thread that waits for the GIL while it finalizes by unwinding it, and
// that unwinding must end this thread, whose frames hold no Python object,
// rather than abort the process.
void end_solves_holding_the_gil() {
    PyGILState_STATE state = PyGILState_Ensure();
    try {
        end_solves();
    } catch (...) {
        write_unraisable_current_exception();
    }
    PyGILState_Release(state);
}

// Ends the process by the default action of `number` (the keeper ends
// its solvers and removes their instances).
[[noreturn]] void end_by_default_action(int number) {
    set_default_action(number);
    sigset_t only = set_of(number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    _exit(128 + number);  // should the signal not end it
}

// The time a run has, once an ending signal came, to show that it is not
// blocked: the thread that runs it works (it computes, or frees what it
// built), and its time starts again as long as it does. A thread blocked
// in a write works not at all.
class Grace {
public:
    explicit Grace(clockid_t run_clock) : run_clock_(run_clock) {}

    void start(int number) {
        if (signal_)
            return;
        signal_ = number;
        worked_ = work();
        deadline_ = Clock::now() + kGrace;
    }
    void look_at_the_work() {
        if (!signal_)
            return;
        auto worked = work();
        if (worked - worked_ >= kWork)
            deadline_ = Clock::now() + kGrace;
        worked_ = worked;
    }
    bool over() const { return signal_ && Clock::now() >= deadline_; }
    int signal() const { return signal_; }
    // `timeout` (in ms), cut to what is left.
    int cut(int timeout) const {
        if (!signal_)
            return timeout;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        return (int) std::clamp<long long>(left, 0, timeout);
    }

private:
    // A thread that takes a signal now and then in a blocked write works
    // far less than this between two looks.
    static constexpr auto kWork = std::chrono::milliseconds(5);

    std::chrono::nanoseconds work() const {
        timespec now{};
        clock_gettime(run_clock_, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    clockid_t run_clock_;
    int signal_ = 0;  // the first ending signal, or 0
    std::chrono::nanoseconds worked_{0};
    Clock::time_point deadline_;
};

}  // namespace

class WatchLoop {
public:
    explicit WatchLoop(const EndWatch &watch) : watch_(watch), output_(watch.output_), grace_(watch.run_clock_) {}

    void run() {
        for (;;) {
            pollfd polled[] = {{watch_.wakeup_[0], POLLIN, 0}, {watch_.events_, POLLIN, 0}, {output_, 0, 0}};
            poll(polled, 3, grace_.cut(kLookMilliseconds));
            take_wakeup_bytes();
            if (polled[1].revents && !take_events())
                return;
            if (polled[2].revents & (POLLERR | POLLHUP | POLLNVAL))
                reader_gone();
            look_for_a_waiting_sigint();
            grace_.look_at_the_work();
            if (grace_.over())
                end_by_default_action(grace_.signal());
            if (stopping_ && solves_under_way())
                end_solves_holding_the_gil();
        }
    }

private:
    bool ends_the_run(int number) const {
        return std::find(watch_.ending_.begin(), watch_.ending_.end(), number) != watch_.ending_.end();
    }

    bool takes_sigint() const { return ends_the_run(SIGINT); }

    void signal_came(int number) {
        stop_runs_for_signal(number);
        stopping_ = true;
        grace_.start(number);
    }

    // The bytes of the signals that came: the others go on.
    void take_wakeup_bytes() {
        unsigned char bytes[64];
        ssize_t count;
        while ((count = read(watch_.wakeup_[0], bytes, sizeof bytes)) > 0)
            for (ssize_t i = 0; i < count; ++i) {
                if (ends_the_run(bytes[i]))
                    signal_came(bytes[i]);
                else if (watch_.previous_wakeup_fd_ >= 0)
                    (void) !write(watch_.previous_wakeup_fd_, &bytes[i], 1);
            }
    }

    // A stop asked, or the end: false at the end.
    bool take_events() {
        uint64_t count;
        (void) !read(watch_.events_, &count, sizeof count);
        if (watch_.end_asked_)
            return false;
        stopping_ = true;
        return true;
    }

    // Poll would report a closed fd at once from then on.
    void reader_gone() {
        output_ = -1;
        stop_runs_for_a_reader_gone();
        stopping_ = true;
    }

    // A SIGINT that the run takes and that waits, blocked where it would be
    // taken, while the optimizer has its own handler in force: the thread
    // that blocks it may itself be blocked for good, in a write of the
    // optimizer's first line, and never let it come.
    void look_for_a_waiting_sigint() {
        if (!takes_sigint() || !sigint_waits_somewhere())
            return;
        sigset_t pending;
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGINT))
            signal_came(SIGINT);
    }

    const EndWatch &watch_;
    int output_;
    Grace grace_;
    bool stopping_ = false;
};

EndWatch::EndWatch(std::vector<int> ending, int output)
    : ending_(std::move(ending)), output_(output), process_(getpid()) {
    try {
        if (int error = pthread_getcpuclockid(pthread_self(), &run_clock_))
            raise_from_errno(error);
        // The interpreter's signal handler writes to the wakeup fd and must
        // not block; the watch reads what there is.
        if (pipe2(wakeup_, O_CLOEXEC | O_NONBLOCK) != 0)
            raise_from_errno(errno);
        events_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (events_ < 0)
            raise_from_errno(errno);
        nb::object previous = import("signal").attr("set_wakeup_fd")(wakeup_[1], nb::arg("warn_on_full_buffer") = false);
        previous_wakeup_fd_ = (int) int64_of(previous);
        wakeup_taken_ = true;
        wake_on_stop(events_);
        {
            // The thread takes no signal: they go to the main thread, where
            // the interpreter's handlers run and whose system calls they
            // interrupt. A new thread starts with its creator's mask.
            SignalsBlocked blocked;
            auto start = [](void *watch) -> void * {
                WatchLoop(*static_cast<EndWatch *>(watch)).run();
                return nullptr;
            };
            if (int error = pthread_create(&thread_, nullptr, start, this))
                raise_from_errno(error);
            thread_started_ = true;
        }
        at_exit_ = make_function({"end_watch", {}, end_at_exit}, "plovarix.cli", "end_watch");
        import("atexit").attr("register")(at_exit_);
    } catch (...) {
        end();
        throw;
    }
    in_force = this;
}

EndWatch::~EndWatch() {
    if (at_exit_.is_valid()) {
        try {
            import("atexit").attr("unregister")(at_exit_);
        } catch (...) {
            write_unraisable_current_exception();
        }
    }
    end();
}

void EndWatch::end_at_exit() {
    if (in_force)
        in_force->end();
}

void EndWatch::end() {
    // A child forked meanwhile has no thread to end.
    if (process_ != getpid())
        return;
    if (in_force == this)
        in_force = nullptr;
    wake_on_stop(-1);
    if (std::exchange(wakeup_taken_, false)) {
        try {
            import("signal").attr("set_wakeup_fd")(previous_wakeup_fd_);
        } catch (...) {
            write_unraisable_current_exception();
        }
    }
    end_thread();
    for (int *fd : {&wakeup_[0], &wakeup_[1], &events_})
        if (*fd >= 0)
            close(std::exchange(*fd, -1));
}

void EndWatch::end_thread() {
    if (!std::exchange(thread_started_, false))
        return;
    end_asked_ = true;
    uint64_t one = 1;
    (void) !write(events_, &one, sizeof one);
    // The thread may be waiting for the GIL to end a solve.
    without_gil([this]() noexcept { pthread_join(thread_, nullptr); });
}

void EndWatch::forget_in_child() noexcept {
    if (!in_force)
        return;
    EndWatch &watch = *in_force;
    // The wakeup fd's number now writes where the one set before writes,
    // or to the null device, until the interpreter is told.
    int target = watch.previous_wakeup_fd_ >= 0 ? watch.previous_wakeup_fd_ : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (target >= 0 && dup3(target, watch.wakeup_[1], O_CLOEXEC) >= 0 && target != watch.previous_wakeup_fd_)
        close(target);
    close(std::exchange(watch.wakeup_[0], -1));
    close(std::exchange(watch.events_, -1));
}

void EndWatch::put_back_in_child() {
    if (!in_force)
        return;
    EndWatch &watch = *in_force;
    in_force = nullptr;
    watch.wakeup_taken_ = false;
    import("signal").attr("set_wakeup_fd")(watch.previous_wakeup_fd_);
    close(std::exchange(watch.wakeup_[1], -1));
}

}  // namespace plovarix
