"""What a command-line run takes over from the whole process, the error
hooks and the signal handlers, it puts back however it ends, and it takes
only its own: other code's errors go on as without it, and no stop outlives
the runs. Each test runs a program that calls `main` in a real process."""
import errno
import os
import signal
import textwrap

import pytest

from conftest import BEFORE_OPTIMIZE, LONG_SOLVE, PB, QUESTION, SIGNAL_ACTIONS, report, shell_solver, wait_for

# What the run takes over, as the program sees it, before a program's code.
IN_FORCE = """
import os, signal, sys, threading, time
from plovarix.cli import main
def in_force():
    wakeup_fd = signal.set_wakeup_fd(-1)
    signal.set_wakeup_fd(wakeup_fd)
    return ([signal.getsignal(n) for n in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)], wakeup_fd,
            sys.excepthook, sys.unraisablehook)
"""


def program(code):
    return IN_FORCE + textwrap.dedent(code)


UNSATISFIABLE = 'echo "s UNSATISFIABLE"'
NOT_SOLVED = "PB solver: instance not solved correctly"


class TestOtherCodesErrors:
    @pytest.mark.parametrize("error", ["ConnectionResetError", "FileNotFoundError", "BrokenPipeError"])
    def test_go_to_the_hooks_in_force_before(self, error, start_python, tmp_path):
        # Another thread of the program drops an object whose finalizer
        # raises, while the solver runs.
        solver = shell_solver(tmp_path, "touch started\nsleep 0.5\n" + UNSATISFIABLE)
        child = start_python(program(f"""
            class Failing:
                def __del__(self):
                    raise {error}("the program's own")
            reported = []
            sys.unraisablehook = lambda unraisable: reported.append(repr(unraisable.exc_value))
            def drop():
                while not os.path.exists({str(tmp_path / "started")!r}):
                    time.sleep(0.01)
                Failing()
            threading.Thread(target=drop).start()
            main(sys.argv[1:])
            print(*reported)
        """), *QUESTION, *PB, "--solver-path", solver.path)
        out, err = child.communicate(timeout=30)
        assert (child.returncode, report(err)) == (0, [])
        assert out.splitlines() == [NOT_SOLVED, f"""{error}("the program's own")"""]

    @pytest.mark.parametrize("output", ["a file", "/dev/null"])
    @pytest.mark.parametrize("error", ["ENOSPC", "EIO"])
    def test_a_failed_write_of_another_file_on_the_runs_thread(self, error, output, start_python, tmp_path):
        # The program's SIGUSR1 handler, which runs on the run's thread,
        # drops an object whose finalizer reports a write to its own file
        # that failed, as standard output's would.
        solver = shell_solver(tmp_path, "kill -USR1 $PPID\nsleep 0.3\n" + UNSATISFIABLE)
        out_path = tmp_path / "out" if output == "a file" else output
        with open(out_path, "w") as out:
            child = start_python(program(f"""
                import errno
                class Failing:
                    def __del__(self):
                        raise OSError(errno.{error}, os.strerror(errno.{error}), "/var/log/app.log")
                reported = []
                sys.unraisablehook = lambda unraisable: reported.append(unraisable.exc_value.strerror)
                signal.signal(signal.SIGUSR1, lambda number, frame: Failing())
                main(sys.argv[1:])
                os.write(2, repr(reported).encode())
            """), *QUESTION, *PB, "--solver-path", solver.path, stdout=out)
            _, err = child.communicate(timeout=30)
        assert (child.returncode, report(err)) == (0, [repr([os.strerror(getattr(errno, error))])])
        if output == "a file":
            assert out_path.read_text() == NOT_SOLVED + "\n"


class TestRunsInThreads:
    @pytest.mark.parametrize("last", [0, 1], ids=["the first ends last", "the first ends first"])
    def test_leave_the_hooks_as_before_the_first(self, last, start_python, tmp_path):
        # Each run's solver starts once the other's has, and the last run's
        # solver answers once the other run has ended.
        def waiting_for(name):
            return f"while [ ! -e {tmp_path / name} ]; do sleep 0.01; done\n"
        solvers = []
        for run in (0, 1):
            (tmp_path / str(run)).mkdir()
            body = f"touch {tmp_path / f'started{run}'}\n" + waiting_for(f"started{1 - run}")
            if run == last:
                body += waiting_for(f"ended{1 - run}")
            solvers.append(shell_solver(tmp_path / str(run), body + UNSATISFIABLE).path)
        child = start_python(program("""
            before = in_force()
            args = sys.argv[1:-3]
            def run(i):
                main(args + ["--solver-path", sys.argv[-3 + i]])
                open(os.path.join(sys.argv[-1], f"ended{i}"), "w").close()
            runs = [threading.Thread(target=run, args=(i,)) for i in (0, 1)]
            for thread in runs:
                thread.start()
            for thread in runs:
                thread.join()
            print(in_force() == before)
            # An error of the program's own, which the hooks of no run take.
            class Failing:
                def __del__(self):
                    raise OSError("the program's")
            Failing()
            main(args + ["--solver-path", sys.argv[-2]])
        """), *QUESTION, *PB, *solvers, str(tmp_path))
        out, err = child.communicate(timeout=30)
        assert child.returncode == 0, err
        assert out.splitlines() == [NOT_SOLVED, NOT_SOLVED, "True", NOT_SOLVED]
        assert "OSError: the program's" in err

    @pytest.mark.usefixtures("gurobi_solves")
    @pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGHUP], ids=lambda number: number.name)
    def test_end_with_the_signals_status_and_leave_a_library_call_alone(self, signal_number, start_python):
        # Two runs solve, on the main thread and another, beside a library
        # call in a third; once the three solves are under way, the
        # library's callback signals the program.
        child = start_python(program(BEFORE_OPTIMIZE + textwrap.dedent(f"""
            from plovarix import Clause
            started = []
            def before_optimize(callback):
                started.append(1)
            sent = []
            def signal_once_all_solve(model, where):
                while not sent and len(started) < 3:
                    time.sleep(0.01)
                if not sent:
                    sent.append(os.kill(os.getpid(), {int(signal_number)}))
            ended = {{}}
            def run():
                try:
                    main(sys.argv[1:])
                except SystemExit as stop:
                    ended["run in a thread"] = stop.code
            def library():
                gadget = GurobiPlovarix.generate(Clause([1, 2, 3]), [(Clause, 2), (Clause, 1)], max_auxs=1,
                                                 alpha_ub=10, decimal_precision=1, gurobi_output_flag=0,
                                                 gurobi_callback=signal_once_all_solve)
                ended["library"] = gadget.bounds
            threads = [threading.Thread(target=run), threading.Thread(target=library)]
            for thread in threads:
                thread.start()
            try:
                main(sys.argv[1:])
            except SystemExit as stop:
                ended["run on the main thread"] = stop.code
            for thread in threads:
                thread.join()
            print(sorted(ended.items()))
        """)), *LONG_SOLVE, "--gurobi-output-flag", "0")
        out, err = child.communicate(timeout=60)
        assert (child.returncode, report(err)) == (0, [])
        status = 128 + signal_number
        assert out.splitlines()[-1] == str(sorted({"library": (2.5, 3.5), "run in a thread": status,
                                                   "run on the main thread": status}.items()))

    def test_a_stop_ends_with_the_run_it_stopped(self, start_python, tmp_path):
        # The solver signals plovarix; the program calls main again once
        # the first run has ended with the signal's status.
        stopping = shell_solver(tmp_path, "kill -TERM $PPID\nsleep 60")
        (tmp_path / "later").mkdir()
        later = shell_solver(tmp_path / "later", UNSATISFIABLE)
        child = start_python(program("""
            before = in_force()
            args = sys.argv[1:-2]
            try:
                main(args + ["--solver-path", sys.argv[-2]])
            except SystemExit as stop:
                print("stopped", stop.code, in_force() == before)
            main(args + ["--solver-path", sys.argv[-1]])
        """), *QUESTION, *PB, stopping.path, later.path)
        out, err = child.communicate(timeout=30)
        assert (child.returncode, report(err)) == (0, [])
        assert out.splitlines() == ["stopped 143 True", NOT_SOLVED]


def test_each_signals_whole_action_is_put_back(start_python, tmp_path):
    # SIGTERM restarts the system calls it interrupts, and SIGINT leaves
    # SIGQUIT blocked in its handler: flags and mask of the program's own.
    solver = shell_solver(tmp_path, UNSATISFIABLE)
    child = start_python(IN_FORCE + SIGNAL_ACTIONS + textwrap.dedent("""
        def action(number):
            found = action_of(number)
            return found.handler, found.mask[0], found.flags  # the kernel's 64 signals
        signal.signal(signal.SIGTERM, lambda number, frame: None)
        signal.siginterrupt(signal.SIGTERM, False)
        wanted = action_of(signal.SIGINT)
        wanted.mask[0] |= 1 << (signal.SIGQUIT - 1)
        set_action(signal.SIGINT, wanted)
        before = [action(number) for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)]
        main(sys.argv[1:])
        print([action(number) for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)] == before)
    """), *QUESTION, *PB, "--solver-path", solver.path)
    out, err = child.communicate(timeout=30)
    assert (child.returncode, report(err)) == (0, [])
    assert out.splitlines() == [NOT_SOLVED, "True"]


# A program whose signal.signal sends SIGNAL to the program as main puts
# back the handler of the AT-th ending signal, then calls main. The
# handlers of ending signals come in a fixed order: SIGINT, SIGTERM, SIGHUP.
SIGNALLED_WHILE_PUT_BACK = IN_FORCE + """
SIGNAL, AT, THREAD = (int(word) for word in sys.argv[1:4])
del sys.argv[1:4]
setting = signal.signal
put_back = []
def signal_while_put_back(number, handler):
    if getattr(handler, "__module__", None) != "plovarix.cli":
        put_back.append(number)
        if len(put_back) == AT:
            os.kill(os.getpid(), SIGNAL)
            time.sleep(0.01)  # for the thread to take it
    return setting(number, handler)
def taken(number, frame):
    print("taken by the program's handler", signal.Signals(number).name, in_force() == before)
def raising(number, frame):
    raise RuntimeError("the program's SIGUSR1")
if SIGNAL == signal.SIGTERM:
    setting(signal.SIGTERM, taken)
if SIGNAL == signal.SIGUSR1:
    setting(signal.SIGUSR1, raising)
if THREAD:
    # A thread of the program, where the signal goes while the main thread
    # holds it.
    threading.Thread(target=time.sleep, args=(5,), daemon=True).start()
before = in_force()
signal.signal = signal_while_put_back
try:
    main(sys.argv[1:])
except KeyboardInterrupt:
    print("KeyboardInterrupt", in_force() == before)
except RuntimeError as error:
    print(error, in_force() == before)
signal.signal = setting
print("after main", in_force() == before)
try:
    os.kill(os.getpid(), signal.SIGINT)
    time.sleep(1)
except KeyboardInterrupt:
    print("SIGINT taken after main")
"""


class TestASignalWhileTheHandlersArePutBack:
    @pytest.mark.parametrize("signal_number, at, thread, taken", [
        # Before and after its own handler is put back, which raises.
        (signal.SIGINT, 1, False, "KeyboardInterrupt True"),
        (signal.SIGINT, 2, False, "KeyboardInterrupt True"),
        (signal.SIGINT, 1, True, "KeyboardInterrupt True"),
        # A handler of the program's that returns.
        (signal.SIGTERM, 1, False, "taken by the program's handler SIGTERM True"),
        (signal.SIGTERM, 3, False, "taken by the program's handler SIGTERM True"),
        (signal.SIGTERM, 2, True, "taken by the program's handler SIGTERM True"),
        # Another signal, whose handler raises as SIGINT's is put back: the
        # attempt fails, and the next puts it back.
        (signal.SIGUSR1, 1, False, "the program's SIGUSR1 True"),
    ])
    def test_is_taken_once_all_is_back(self, signal_number, at, thread, taken, start_python, tmp_path):
        solver = shell_solver(tmp_path, UNSATISFIABLE)
        child = start_python(SIGNALLED_WHILE_PUT_BACK, str(int(signal_number)), str(at), str(int(thread)),
                             *QUESTION, *PB, "--solver-path", solver.path)
        out, err = child.communicate(timeout=30)
        assert (child.returncode, report(err)) == (0, [])
        lines = out.splitlines()
        assert lines[-3:] == [taken, "after main True", "SIGINT taken after main"]
        assert lines.count(taken) == 1

    def test_one_at_its_default_action_ends_the_program(self, start_python, tmp_path):
        solver = shell_solver(tmp_path, UNSATISFIABLE)
        child = start_python(SIGNALLED_WHILE_PUT_BACK, str(int(signal.SIGHUP)), "1", "0", *QUESTION, *PB,
                             "--solver-path", solver.path)
        out, err = child.communicate(timeout=30)
        assert (child.returncode, report(err)) == (-signal.SIGHUP, [])
        assert out.splitlines() == [NOT_SOLVED]


# A program that calls main while another of its threads forks a child
# once the solver has started; the child says whether it has the
# program's own state, then does as the first argument says, and the
# program says how long main took.
FORKING_DURING_THE_RUN = IN_FORCE + """
import warnings
warnings.simplefilter("ignore", DeprecationWarning)  # a fork beside threads, from 3.12 on
CHILD, STARTED = sys.argv.pop(1), sys.argv.pop(1)
before = in_force()
def fork():
    while not os.path.exists(STARTED):
        time.sleep(0.01)
    child = os.fork()
    if child == 0:
        print("child has the program's state:", in_force() == before, flush=True)
        if CHILD == "raises SIGINT":
            try:
                signal.raise_signal(signal.SIGINT)
                time.sleep(1)
            except KeyboardInterrupt:
                print("child took its SIGINT", flush=True)
        else:
            os.closerange(0, 3)  # the program's pipes
            time.sleep(8)
        os._exit(0)
    if CHILD == "is sent SIGTERM":
        time.sleep(0.1)
        os.kill(child, signal.SIGTERM)
        print("child ended by", signal.Signals(os.WTERMSIG(os.waitpid(child, 0)[1])).name)
    return child
forked = []
forker = threading.Thread(target=lambda: forked.append(fork()))
forker.start()
start = time.monotonic()
try:
    main(sys.argv[1:])
finally:
    print("main took %.1f s" % (time.monotonic() - start))
    forker.join()
    if CHILD == "sleeps":
        os.kill(forked[0], signal.SIGKILL)
"""


class TestAChildForkedDuringARun:
    @pytest.mark.parametrize("child, says", [
        pytest.param("is sent SIGTERM", "child ended by SIGTERM", id="a SIGTERM to the child"),
        pytest.param("raises SIGINT", "child took its SIGINT", id="a SIGINT raised in the child"),
        pytest.param("sleeps", None, id="a child that lives on"),
    ])
    def test_holds_nothing_of_the_run(self, child, says, start_python, tmp_path):
        started = tmp_path / "started"
        solver = shell_solver(tmp_path, f"touch {started}\nsleep 1\n" + UNSATISFIABLE)
        proc = start_python(FORKING_DURING_THE_RUN, child, str(started), *QUESTION, *PB, "--solver-path", solver.path)
        out, err = proc.communicate(timeout=30)
        assert (proc.returncode, report(err)) == (0, [])
        lines = out.splitlines()
        assert "child has the program's state: True" in lines
        assert NOT_SOLVED in lines
        assert says is None or says in lines
        took = float(lines[-1].split()[2])
        assert 1 <= took < 2.5  # the solver's second, not the child's life

    def test_a_fork_pool_started_and_ended_during_it_works(self, start_python, tmp_path):
        started = tmp_path / "started"
        solver = shell_solver(tmp_path, f"touch {started}\nsleep 1\n" + UNSATISFIABLE)
        proc = start_python(program(f"""
            import multiprocessing, warnings
            warnings.simplefilter("ignore", DeprecationWarning)  # a fork beside threads, from 3.12 on
            def pool():
                while not os.path.exists({str(started)!r}):
                    time.sleep(0.01)
                workers = multiprocessing.get_context("fork").Pool(2)
                print(workers.map(abs, [-1, -2]))
                workers.terminate()
                workers.join()
            thread = threading.Thread(target=pool)
            thread.start()
            main(sys.argv[1:])
            thread.join()
        """), *QUESTION, *PB, "--solver-path", solver.path)
        out, err = proc.communicate(timeout=30)
        assert (proc.returncode, report(err)) == (0, [])
        assert sorted(out.splitlines()) == sorted([NOT_SOLVED, "[1, 2]"])
