#include "compilers/pb/solver_process.h"
#include "compilers/stopping.h"
#include "core/keeper.h"
#include "support/interpreter_exit.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace plovarix {
namespace {

// How long a wait may last before it reaches a check point again, and
// before the solver is looked at again: a descendant that keeps the pipes
// open must not hide the solver's end.
constexpr int kQuietMilliseconds = 100;
// Without a pidfd, how often a solver that has closed both pipes is looked
// at.
constexpr int kLookMilliseconds = 10;

enum class Solver { running, ended, reaped_elsewhere };

// The solver is looked at without being reaped: while it is a zombie, its
// pid, which is also its process group's id, cannot be taken by a new
// process, so its group can still be killed safely. With SIGCHLD ignored,
// the system reaps it at once.
Solver solver_state(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, (id_t) pid, &info, WEXITED | WNOWAIT | WNOHANG) == 0)
        return info.si_pid == pid ? Solver::ended : Solver::running;
    if (errno == ECHILD)
        return Solver::reaped_elsewhere;
    raise_from_errno(errno);
}

// A pidfd of the solver, which poll finds readable once the solver has
// ended; none (-1) on a system without them.
class SolverEnd {
public:
    explicit SolverEnd(pid_t pid) : fd_((int) syscall(SYS_pidfd_open, pid, 0)) {}
    ~SolverEnd() {
        if (fd_ >= 0)
            close(fd_);
    }
    SolverEnd(const SolverEnd &) = delete;
    SolverEnd &operator=(const SolverEnd &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

void kill_group(pid_t pid) {
    if (killpg(pid, SIGKILL) != 0 && errno != ESRCH)
        raise_from_errno(errno);
}

struct Pipe {
    int fd = -1;
    bool open = true;
    std::string data;

    // Takes one block of what the pipe holds: false when it held none.
    bool read_block() {
        char block[1 << 16];
        ssize_t count = read(fd, block, sizeof block);
        if (count > 0) {
            data.append(block, (size_t) count);
            return true;
        }
        if (count == 0)
            open = false;
        else if (errno != EINTR && errno != EAGAIN)
            raise_from_errno(errno);
        return false;
    }

    // Takes what the pipe holds now, without waiting for more.
    void read_rest() {
        if (open && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
            raise_from_errno(errno);
        while (open && read_block()) {
        }
    }
};

// Both pipes are read together until the solver itself has ended, with
// a check point at least every kQuietMilliseconds, so that neither an
// interrupt nor a stop is held up by the solver, also once it has closed
// its pipes and goes on.
Solver read_until_ended(pid_t pid, Pipe (&pipes)[2]) {
    SolverEnd end(pid);
    for (;;) {
        check_for_stop();
        if (Solver state = solver_state(pid); state != Solver::running)
            return state;
        pollfd polled[3];
        Pipe *polled_pipes[2];
        nfds_t count = 0;
        for (Pipe &pipe : pipes)
            if (pipe.open) {
                polled_pipes[count] = &pipe;
                polled[count++] = {pipe.fd, POLLIN, 0};
            }
        nfds_t pipe_count = count;
        if (end.fd() >= 0)
            polled[count++] = {end.fd(), POLLIN, 0};
        int timeout = count == 0 ? kLookMilliseconds : kQuietMilliseconds;
        int ready, error;
        without_gil([&]() noexcept {
            ready = poll(polled, count, timeout);
            error = errno;
        });
        if (ready < 0 && error != EINTR)
            raise_from_errno(error);
        for (nfds_t i = 0; ready > 0 && i < pipe_count; ++i)
            if (polled[i].revents)
                polled_pipes[i]->read_block();
    }
}

nb::bytes bytes_of(const std::string &data) { return nb::bytes(data.data(), data.size()); }

// Popen's own ending: its pipes closed, the solver reaped.
void close_and_reap(nb::handle child) {
    nb::object exit = child.attr("__exit__");
    call_that_may_wait(exit, Py_None, Py_None, Py_None);
}

}  // namespace

std::string run_solver(nb::list words) {
    CompileUnderWay compile;
    check_for_stop();
    nb::object subprocess = import("subprocess");
    nb::object popen = subprocess.attr("Popen"), to_pipe = subprocess.attr("PIPE");
    // Looked up beforehand, so that the unwind of a thread that the
    // interpreter ends in Popen's start lets go of no reference on its way.
    nb::object init = popen.attr("__init__"), no_input = subprocess.attr("DEVNULL");
    // Made before it is started: an interruption can come once the solver
    // runs and before Popen is done with it, and must not leave it running.
    // Its finalizer runs Python code, which may let go of the GIL: it is
    // dropped outside any destructor.
    nb::object child = popen.attr("__new__")(popen);
    Pipe pipes[2];
    // Should this process die first, the keeper kills the group.
    std::optional<keeper::KeptGroup> kept;
    try {
        init(child, words, nb::arg("stdin") = no_input, nb::arg("stdout") = to_pipe, nb::arg("stderr") = to_pipe,
             nb::arg("start_new_session") = true);
        pid_t pid = (pid_t) int64_of(child.attr("pid"));
        kept.emplace(pid);
        pipes[0].fd = (int) int64_of(child.attr("stdout").attr("fileno")());
        pipes[1].fd = (int) int64_of(child.attr("stderr").attr("fileno")());
        if (read_until_ended(pid, pipes) == Solver::ended)
            kill_group(pid);
        for (Pipe &pipe : pipes)
            pipe.read_rest();
    } catch (abi::__forced_unwind &) {
        wait_for_the_process_to_end();
    } catch (...) {
        nb::object pid = nb::getattr(child, "pid", nb::none());  // None until the solver has started
        if (!pid.is_none() && child.attr("returncode").is_none()) {
            kill_group((pid_t) int64_of(pid));
            kept.reset();
            close_and_reap(child);
        }
        drop_that_may_wait(child);
        throw;
    }
    kept.reset();
    close_and_reap(child);
    nb::object status = child.attr("returncode");
    if (truthy(status)) {
        nb::object error = subprocess.attr("CalledProcessError")(status, words,
                                                                  nb::arg("output") = bytes_of(pipes[0].data),
                                                                  nb::arg("stderr") = bytes_of(pipes[1].data));
        drop_that_may_wait(child);
        raise_instance(error);
    }
    // A signal that came meanwhile is taken now, before Popen's finalizer
    // runs.
    check_for_stop();
    drop_that_may_wait(child);
    return std::move(pipes[0].data);
}

}  // namespace plovarix
