#include "compilers/stopping.h"
#include "support/interpreter_exit.h"
#include "support/native_function.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <unistd.h>
#include <vector>

namespace plovarix {
namespace {

// The GIL guards all but the atomics.
size_t runs = 0;
thread_local size_t runs_here = 0;

PyObject *asked = nullptr;
// A stop asked without the GIL: a signal's number, or kReaderGone.
constexpr int kReaderGone = -1;
std::atomic<int> asked_elsewhere{0};
std::atomic<int> waker{-1};

PyObject *interruption = nullptr;
struct sigaction run_sigint_action;

// The solves that SolveUnderWay holds, their solvers borrowed, and how
// many of them are the runs'.
struct Solve {
    PyObject *solver;
    bool runs;
};
std::vector<Solve> solves;
std::atomic<size_t> runs_solves{0};

// Ends the solves under way, only the runs' or all; the GIL held.
void terminate_solves(bool only_the_runs) {
    // Over a copy: a solve may end while terminate() is called.
    for (Solve solve : std::vector<Solve>(solves))
        if (solve.runs || !only_the_runs)
            nb::handle(solve.solver).attr("terminate")();
}

void park_the_compiles_of_other_threads() {
    park_the_other_compiles();
    terminate_solves(false);
    wait_for_the_other_compiles(std::chrono::seconds(1));
}

void wake() noexcept {
    uint64_t one = 1;
    if (int fd = waker.load(); fd >= 0)
        (void) !write(fd, &one, sizeof one);
}

nb::object error_asked_elsewhere(int code) {
    if (code != kReaderGone)
        return stop_for_signal(code);
    nb::object text = import("os").attr("strerror")(EPIPE);
    return nb::handle(PyExc_BrokenPipeError)(EPIPE, text);
}

void take_stop_asked_elsewhere() {
    if (int code = asked_elsewhere.load(); code != 0 && !asked)
        asked = error_asked_elsewhere(code).release().ptr();
}

// The first asked stands; a stop asked again wakes nobody.
void ask_elsewhere(int code) noexcept {
    int none = 0;
    if (asked_elsewhere.compare_exchange_strong(none, code))
        wake();
}

}  // namespace

bool enter_run() {
    ++runs_here;
    return ++runs == 1;
}

bool leave_run() {
    --runs_here;
    return --runs == 0;
}

bool running_here() { return runs_here > 0; }

nb::object stop_for_signal(int number) {
    return steal_checked(PyObject_CallOneArg(PyExc_SystemExit, nb::int_(128 + number).ptr()));
}

void stop_runs(nb::handle error) {
    take_stop_asked_elsewhere();
    if (!asked)
        asked = new_ref(error.ptr());
    wake();
}

void stop_runs_for_signal(int number) noexcept { ask_elsewhere(number); }

void stop_runs_for_a_reader_gone() noexcept { ask_elsewhere(kReaderGone); }

void wake_on_stop(int fd) noexcept { waker = fd; }

void run_signal_handlers() { check_status(PyErr_CheckSignals()); }

void check_for_stop() {
    park_if_the_interpreter_exits();
    run_signal_handlers();
    if (!running_here())
        return;
    nb::object error = stop_error();
    if (!error.is_none())
        raise_instance(error);
}

nb::object stop_error() {
    take_stop_asked_elsewhere();
    return asked ? nb::borrow(asked) : nb::none();
}

void forget_stop() {
    Py_CLEAR(asked);
    asked_elsewhere = 0;
}

void set_sigint_stop(nb::handle error, const struct sigaction &action) {
    Py_XSETREF(interruption, new_ref(error.ptr()));
    run_sigint_action = action;
}

void forget_sigint_stop() { Py_CLEAR(interruption); }

std::optional<struct sigaction> sigint_action_of_the_run() {
    if (!interruption)
        return std::nullopt;
    return run_sigint_action;
}

SolveUnderWay::SolveUnderWay(nb::handle solver) : solver_(solver), runs_(running_here()) {
    solves.push_back({solver.ptr(), runs_});
    if (runs_)
        ++runs_solves;
}

SolveUnderWay::~SolveUnderWay() {
    if (runs_)
        --runs_solves;
    auto mine = [&](const Solve &solve) { return solve.solver == solver_.ptr(); };
    if (auto found = std::find_if(solves.rbegin(), solves.rend(), mine); found != solves.rend())
        solves.erase(std::next(found).base());
}

void SolveUnderWay::ended_interrupted() {
    // The handlers of the signals that came during the solve, which could
    // not run then, ask their stops first: the stop asked, if any, is what
    // ended the solve.
    run_signal_handlers();
    if (runs_ && interruption && stop_error().is_none())
        stop_runs(interruption);
}

bool solves_under_way() noexcept { return runs_solves > 0; }

void end_solves() { terminate_solves(true); }

void park_other_compiles_at_exit() {
    import("atexit").attr("register")(make_function(
        {"park_the_compiles_of_other_threads", {}, park_the_compiles_of_other_threads}, "plovarix.compilers",
        "park_the_compiles_of_other_threads"));
}

void forget_runs_in_child() noexcept {
    runs = 0;
    runs_here = 0;
    asked = nullptr;
    asked_elsewhere = 0;
    waker = -1;
    interruption = nullptr;
}

}  // namespace plovarix
