"""What a command-line run takes over from the whole process, the error
hooks and the signal handlers, it puts back however it ends, and it takes
only its own: other code's errors go on as without it, and no stop outlives
the runs. Each test runs a program that calls `main` in a real process."""
import signal
import textwrap

import pytest

from conftest import PB, QUESTION, report, shell_solver, wait_for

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
    return setting(number, handler)
def taken(number, frame):
    print("taken by the program's handler", signal.Signals(number).name, in_force() == before)
if SIGNAL == signal.SIGTERM:
    setting(signal.SIGTERM, taken)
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
signal.signal = setting
print("after main", in_force() == before)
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
    ])
    def test_is_taken_once_all_is_back(self, signal_number, at, thread, taken, start_python, tmp_path):
        solver = shell_solver(tmp_path, UNSATISFIABLE)
        child = start_python(SIGNALLED_WHILE_PUT_BACK, str(int(signal_number)), str(at), str(int(thread)),
                             *QUESTION, *PB, "--solver-path", solver.path)
        out, err = child.communicate(timeout=30)
        assert (child.returncode, report(err)) == (0, [])
        lines = out.splitlines()
        assert lines[-2:] == [taken, "after main True"]
        assert lines.count(taken) == 1

    def test_one_at_its_default_action_ends_the_program(self, start_python, tmp_path):
        solver = shell_solver(tmp_path, UNSATISFIABLE)
        child = start_python(SIGNALLED_WHILE_PUT_BACK, str(int(signal.SIGHUP)), "1", "0", *QUESTION, *PB,
                             "--solver-path", solver.path)
        out, err = child.communicate(timeout=30)
        assert (child.returncode, report(err)) == (-signal.SIGHUP, [])
        assert out.splitlines() == [NOT_SOLVED]
