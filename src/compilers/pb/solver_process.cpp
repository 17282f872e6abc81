#include "compilers/pb/solver_process.h"
#include "compilers/stopping.h"
#include "core/keeper.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace plovarix {
namespace {

// How long the pipes may stay quiet before the solver is looked at again:
// a descendant that keeps them open must not hide the solver's end.
constexpr int kQuietMilliseconds = 100;

enum class Solver { running, ended, reaped_elsewhere };

// The solver is looked at without being reaped: while it is a zombie, its
// pid, which is also its process group's id, cannot be taken by a new
// process, so its group can still be killed safely. With SIGCHLD ignored,
// the system reaps it at once.
Solver solver_state(pid_t pid, bool wait) {
    for (;;) {
        siginfo_t info{};
        int result, error;
        {
            nb::gil_scoped_release unlocked;
            result = waitid(P_PID, (id_t) pid, &info, WEXITED | WNOWAIT | (wait ? 0 : WNOHANG));
            error = errno;
        }
        if (result == 0)
            return info.si_pid == pid ? Solver::ended : Solver::running;
        if (error == ECHILD)
            return Solver::reaped_elsewhere;
        if (error != EINTR)
            raise_from_errno(error);
        check_for_stop();
    }
}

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
// check points in between, so that neither an interrupt nor a stop is held
// up by the solver.
Solver read_until_ended(pid_t pid, Pipe (&pipes)[2]) {
    for (;;) {
        check_for_stop();
        pollfd polled[2];
        Pipe *polled_pipes[2];
        nfds_t count = 0;
        for (Pipe &pipe : pipes)
            if (pipe.open) {
                polled_pipes[count] = &pipe;
                polled[count++] = {pipe.fd, POLLIN, 0};
            }
        // Both ends closed: the solver is ending, or carries on with no output.
        if (count == 0)
            return solver_state(pid, true);
        if (Solver state = solver_state(pid, false); state != Solver::running)
            return state;
        int ready, error;
        {
            nb::gil_scoped_release unlocked;
            ready = poll(polled, count, kQuietMilliseconds);
            error = errno;
        }
        if (ready < 0 && error != EINTR)
            raise_from_errno(error);
        for (nfds_t i = 0; ready > 0 && i < count; ++i)
            if (polled[i].revents)
                polled_pipes[i]->read_block();
    }
}

nb::bytes bytes_of(const std::string &data) { return nb::bytes(data.data(), data.size()); }

// Popen's own ending: its pipes closed, the solver reaped.
void close_and_reap(nb::handle child) { child.attr("__exit__")(nb::none(), nb::none(), nb::none()); }

}  // namespace

std::string run_solver(nb::list words) {
    check_for_stop();
    nb::object subprocess = import("subprocess");
    nb::object popen = subprocess.attr("Popen"), to_pipe = subprocess.attr("PIPE");
    // Made before it is started: an interruption can come once the solver
    // runs and before Popen is done with it, and must not leave it running.
    nb::object child = popen.attr("__new__")(popen);
    Pipe pipes[2];
    // Should this process die first, the keeper kills the group.
    std::optional<keeper::KeptGroup> kept;
    try {
        popen.attr("__init__")(child, words, nb::arg("stdin") = subprocess.attr("DEVNULL"),
                               nb::arg("stdout") = to_pipe, nb::arg("stderr") = to_pipe,
                               nb::arg("start_new_session") = true);
        pid_t pid = (pid_t) int64_of(child.attr("pid"));
        kept.emplace(pid);
        pipes[0].fd = (int) int64_of(child.attr("stdout").attr("fileno")());
        pipes[1].fd = (int) int64_of(child.attr("stderr").attr("fileno")());
        if (read_until_ended(pid, pipes) == Solver::ended)
            kill_group(pid);
        for (Pipe &pipe : pipes)
            pipe.read_rest();
    } catch (...) {
        nb::object pid = nb::getattr(child, "pid", nb::none());  // None until the solver has started
        if (!pid.is_none() && child.attr("returncode").is_none()) {
            kill_group((pid_t) int64_of(pid));
            kept.reset();
            close_and_reap(child);
        }
        throw;
    }
    kept.reset();
    close_and_reap(child);
    nb::object status = child.attr("returncode");
    if (truthy(status)) {
        nb::object error = subprocess.attr("CalledProcessError")(status, words,
                                                                  nb::arg("output") = bytes_of(pipes[0].data),
                                                                  nb::arg("stderr") = bytes_of(pipes[1].data));
        raise_instance(error);
    }
    // A signal that came meanwhile is taken now, before Popen's finalizer
    // runs as `child` goes.
    check_for_stop();
    return std::move(pipes[0].data);
}

}  // namespace plovarix
