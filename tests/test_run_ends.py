"""How a command-line run ends before its time: a signal, a reader of its
output that goes, an output that fails, plovarix killed outright. Each test
runs a real process and looks at what its user sees: the exit status, the
time it takes to stop, what it printed, whether the caller's `finally`
block ran, and what it leaves behind (files in its TMPDIR, processes)."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from plovarix.cli import main

from conftest import BEFORE_OPTIMIZE, CLASP, LONG_SOLVE, PB, QUESTION, RUN_CLI, ended, report, running, shell_solver, wait_for, \
    wrapped, written_pid

# PB solvers that write their pid, and their child's.
SLEEPING = 'echo $$ > solver.pid\nsleep 60 & echo $! > child.pid\nwait'
LONG_ANSWER = 'echo $$ > solver.pid\necho "s OPTIMUM FOUND"\necho "o 4"\nyes "v x1 -x2 x3" | head -c 30000000\necho'
ENDING = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]


def caller_of_main(setup):
    """A program that runs `setup`, which sets SIGNALLED when it sends a
    signal, then calls main, and says in its `finally` block how long after
    the signal it got there."""
    return textwrap.dedent(setup) + textwrap.dedent("""
        import os, sys, time
        from plovarix.cli import main
        try:
            main(sys.argv[1:])
        finally:
            os.write(2, b"finally ran %.3f s after the signal\\n" % (time.monotonic() - SIGNALLED))
    """)


def time_to_finally(err):
    """How long after the signal the caller's `finally` block ran, or None."""
    ran = [line for line in err.splitlines() if line.startswith("finally ran ")]
    return float(ran[0].split()[2]) if ran else None


class TestSignals:
    @pytest.mark.parametrize("body, signals, status", [
        pytest.param(SLEEPING, [signal.SIGINT], 130, id="SIGINT"),
        pytest.param(SLEEPING, [signal.SIGTERM], 143, id="SIGTERM"),
        pytest.param(SLEEPING, [signal.SIGHUP], 129, id="SIGHUP"),
        # Files beside the instance make the clean-up last, for the later
        # signals to come during it.
        pytest.param('d=$(dirname "$1")\nfor i in $(seq 3000); do : > "$d/$i"; done\n' + SLEEPING,
                     [signal.SIGTERM] * 40, 143, id="a burst of SIGTERM"),
        # Read and accepted, the answer would make the run print "Selected".
        pytest.param(LONG_ANSWER, [signal.SIGINT], 130, id="SIGINT while a long answer is read"),
    ])
    def test_a_signal_ends_a_pb_run_after_its_clean_up(self, body, signals, status, start_cli, scratch, tmp_path):
        solver = shell_solver(tmp_path, body)
        child = start_cli(*QUESTION, *PB, "--solver-path", solver.path)
        pids = [tmp_path / "solver.pid", tmp_path / "child.pid"]
        if body is LONG_ANSWER:
            wait_for(lambda: written_pid(pids[0]) and not running(written_pid(pids[0])))
            time.sleep(0.1)  # the answer has been read: it is being parsed
        else:
            wait_for(lambda: all(written_pid(pid) for pid in pids))
            time.sleep(0.2)  # for Popen, which has started the solver, to hand it over
        start = time.monotonic()
        for signal_number in signals:
            child.send_signal(signal_number)
            time.sleep(0.005)
        out, err = child.communicate(timeout=30)
        # A signal of the burst that comes once the run has ended meets the
        # default action.
        assert child.returncode == status or (len(signals) > 1 and child.returncode == -signals[-1])
        assert time.monotonic() - start < 5
        assert (out, report(err)) == ("", [])
        assert list(scratch.iterdir()) == []
        assert all(ended(written_pid(pid)) for pid in pids if pid.exists())

    def test_a_signal_ignored_when_the_run_starts_stays_ignored(self, start_cli, tmp_path):
        solver = shell_solver(tmp_path, 'touch started\nsleep 1\necho "s UNSATISFIABLE"')
        child = start_cli(*QUESTION, *PB, "--solver-path", solver.path, ignoring=signal.SIGHUP)
        wait_for((tmp_path / "started").exists)
        child.send_signal(signal.SIGHUP)
        out, _ = child.communicate(timeout=30)
        assert (child.returncode, out) == (0, "PB solver: instance not solved correctly\n")

    @pytest.mark.usefixtures("gurobi_solves")
    @pytest.mark.parametrize("signal_number", ENDING, ids=lambda number: number.name)
    def test_a_signal_stops_the_optimizer(self, signal_number, start_cli, scratch):
        # Without a log, the interpreter runs no code while the optimizer
        # works: signalled well into the solve.
        child = start_cli(*LONG_SOLVE, "--gurobi-output-flag", "0")
        time.sleep(2)
        start = time.monotonic()
        child.send_signal(signal_number)
        _, err = child.communicate(timeout=30)
        assert (child.returncode, err) == (128 + signal_number, "")
        assert time.monotonic() - start < 5
        assert list(scratch.iterdir()) == []

    @pytest.mark.usefixtures("gurobi_solves")
    @pytest.mark.parametrize("signal_number", ENDING, ids=lambda number: number.name)
    def test_a_signal_inside_the_optimizers_log(self, signal_number, start_python):
        # The log's first line of the solve sends the signal, whose handler
        # then runs inside the optimizer's log callback; a stop that comes
        # this early is one the optimizer forgets.
        child = start_python(caller_of_main(f"""
            import os, signal, sys, time
            class Log:
                def __init__(self, out):
                    self.out = out
                def write(self, text):
                    global SIGNALLED
                    if SIGNALLED is None and text.startswith("Gurobi Optimizer version"):
                        SIGNALLED = time.monotonic()
                        os.kill(os.getpid(), {int(signal_number)})
                        time.sleep(0.05)  # the handler runs here
                    return self.out.write(text)
                def flush(self):
                    self.out.flush()
            SIGNALLED = None
            sys.stdout = Log(sys.stdout)
        """), *LONG_SOLVE)
        out, err = child.communicate(timeout=60)
        assert (child.returncode, report(err)) == (128 + signal_number, [])
        assert time_to_finally(err) < 2
        assert "Gadget NOT FOUND" not in out

    @pytest.mark.usefixtures("gurobi_solves")
    def test_a_stop_that_the_optimizer_forgets_is_asked_again(self, start_python):
        # The model signals plovarix as it is asked to optimize, and the
        # watch ends its solve before the solve has begun, which the
        # optimizer forgets: only a later ending ends the solve.
        child = start_python(caller_of_main(BEFORE_OPTIMIZE + textwrap.dedent("""
            import os, signal, time
            def before_optimize(callback):
                global SIGNALLED
                SIGNALLED = time.monotonic()
                os.kill(os.getpid(), signal.SIGTERM)
                time.sleep(0.3)  # the watch ends the solve here
        """)), *LONG_SOLVE, "--gurobi-output-flag", "0")
        out, err = child.communicate(timeout=60)
        assert (child.returncode, report(err)) == (143, [])
        assert time_to_finally(err) < 2

    @pytest.mark.usefixtures("gurobi_solves")
    def test_an_exit_inside_the_optimizers_log_while_the_solve_is_stopped(self, start_python):
        # The solve is being stopped from the watch thread, which takes the
        # GIL to do so, when the process exits from inside the log: the
        # interpreter finalizes with the solve still under way.
        child = start_python("""
            import os, signal, sys
            from plovarix.cli import main
            class Log:
                def __init__(self, out):
                    self.out, self.lines = out, None
                def write(self, text):
                    if text.startswith("Gurobi Optimizer version"):
                        self.lines = 0
                        os.kill(os.getpid(), signal.SIGTERM)
                    elif self.lines is not None:
                        self.lines += 1
                        if self.lines == 2:
                            raise SystemExit(3)
                    return self.out.write(text)
                def flush(self):
                    self.out.flush()
            sys.stdout = Log(sys.stdout)
            main(sys.argv[1:])
        """, *LONG_SOLVE)
        _, err = child.communicate(timeout=60)
        # gurobipy ends the process at once on a SystemExit from its log.
        assert child.returncode in (3, 143)
        assert "terminate called" not in err

    def test_a_signal_that_a_finalizer_takes_ends_the_run(self, start_python, tmp_path):
        # The solver's Popen takes the signal in its finalizer, which runs
        # once the answer has been read and before it is parsed.
        solver = shell_solver(tmp_path, LONG_ANSWER)
        child = start_python(caller_of_main("""
            import os, signal, subprocess, time
            class Popen(subprocess.Popen):
                def __del__(self):
                    global SIGNALLED
                    SIGNALLED = time.monotonic()
                    os.kill(os.getpid(), signal.SIGTERM)
                    time.sleep(0.05)  # the handler runs here
                    super().__del__()
            subprocess.Popen = Popen
        """), *QUESTION, *PB, "--solver-path", solver.path)
        out, err = child.communicate(timeout=60)
        assert (child.returncode, out, report(err)) == (143, "", [])
        assert time_to_finally(err) < 0.5

    def test_signals_of_other_handlers_reach_the_program_around_main(self, start_python, tmp_path):
        # An asyncio program whose loop takes SIGUSR1 through its own
        # wakeup fd, which main replaces while it runs.
        solver = shell_solver(tmp_path, 'kill -USR1 $PPID\nsleep 0.3\necho "s UNSATISFIABLE"')
        child = start_python("""
            import asyncio, signal, sys
            from plovarix.cli import main
            async def run():
                taken = []
                asyncio.get_running_loop().add_signal_handler(signal.SIGUSR1, taken.append, "SIGUSR1")
                main(sys.argv[1:])
                await asyncio.sleep(0.1)
                print(taken)
            asyncio.run(run())
        """, *QUESTION, *PB, "--solver-path", solver.path)
        out, err = child.communicate(timeout=30)
        assert child.returncode == 0, err
        assert out.splitlines() == ["PB solver: instance not solved correctly", "['SIGUSR1']"]


class TestOutput:
    @pytest.mark.parametrize("words, solver", [
        pytest.param(LONG_SOLVE, None, id="mip, with the solver's log"),
        pytest.param(LONG_SOLVE + ["--gurobi-output-flag", "0"], None, id="mip, without a log"),
        pytest.param(QUESTION + PB, SLEEPING, id="pb"),
        pytest.param(QUESTION + PB, 'echo $$ > solver.pid\nexec >&- 2>&-\nsleep 8', id="pb, its pipes closed"),
    ])
    def test_a_reader_that_goes_ends_the_run_quietly(self, words, solver, start_cli, scratch, tmp_path, request):
        pid_file = tmp_path / "solver.pid"
        if solver:
            words = words + ["--solver-path", shell_solver(tmp_path, solver).path]
        else:
            request.getfixturevalue("gurobi_solves")
        child = start_cli(*words)
        if solver:
            wait_for(lambda: written_pid(pid_file))
        time.sleep(1.5)  # well into the solve
        start = time.monotonic()
        child.stdout.close()  # as `| head` does once it has read its lines
        err = child.stderr.read()
        assert (child.wait(timeout=30), report(err)) == (1, [])
        assert time.monotonic() - start < 3
        assert list(scratch.iterdir()) == []
        assert not pid_file.exists() or ended(written_pid(pid_file))

    @pytest.mark.parametrize("solver, woken", [
        pytest.param(SLEEPING, True, id="a signal of the program's wakes the watch"),
        pytest.param('echo $$ > solver.pid\nexec >&- 2>&-\nsleep 30', False, id="the solver's pipes closed"),
    ])
    def test_an_output_closed_during_the_run_is_one_whose_reader_has_gone(self, solver, woken, start_python,
                                                                          scratch, tmp_path):
        # The program closes the fd while the watch polls it.
        solver = shell_solver(tmp_path, solver)
        child = start_python(f"""
            import os, signal, sys, threading, time
            from plovarix.cli import main
            def close_output():
                while not os.path.exists({str(tmp_path / "solver.pid")!r}):
                    time.sleep(0.01)
                time.sleep(0.2)
                os.write(2, b"closed %.3f\\n" % time.monotonic())
                os.close(1)
                if {woken}:
                    os.kill(os.getpid(), signal.SIGUSR1)
            signal.signal(signal.SIGUSR1, lambda number, frame: None)
            threading.Thread(target=close_output, daemon=True).start()
            main(sys.argv[1:])
        """, *QUESTION, *PB, "--solver-path", solver.path)
        closed = float(next(line for line in child.stderr if line.startswith("closed ")).split()[1])
        _, err = child.communicate(timeout=30)
        assert (child.returncode, report(err)) == (1, [])
        assert time.monotonic() - closed < 2
        assert list(scratch.iterdir()) == []

    def test_no_output_at_all_is_reported_once(self):
        result = subprocess.run(["sh", "-c", 'exec "$0" -m plovarix.cli "$@" >&-', sys.executable, *QUESTION],
                                capture_output=True, text=True, timeout=60)
        err = result.stderr.splitlines()
        assert result.returncode == 1
        assert err.count("Traceback (most recent call last):") == 1
        assert err[-1] == "OSError: [Errno 9] Bad file descriptor: '<stdout>'"

    @pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full on this system")
    @pytest.mark.parametrize("words", [
        pytest.param(QUESTION, id="mip, with the solver's log"),
        pytest.param(QUESTION + PB + ["--solver-path", str(CLASP)], id="pb"),
    ])
    def test_a_full_output_is_reported_once(self, words, request):
        if "--compiler" not in words:
            request.getfixturevalue("gurobi_solves")
        with open("/dev/full", "w") as full:
            result = subprocess.run([sys.executable, "-m", "plovarix.cli", *words], stdout=full,
                                    stderr=subprocess.PIPE, text=True, timeout=60)
        err = report(result.stderr)
        assert result.returncode == 1
        assert err[0] == "Traceback (most recent call last):" and err.count(err[0]) == 1
        assert err[-1] == "OSError: [Errno 28] No space left on device"
        assert not any("Exception ignored" in line for line in err)


# A stream of the full pipe in place of standard output or error, named by
# the first argument: its first write sends the signal of the second to the
# program, saying when on the other stream ("signalled" and the time), then
# blocks.
BLOCKED_WRITE = """
import os, sys, time
class Blocked:
    def __init__(self, fd, signal_number):
        self.fd, self.signal_number, self.signalled = fd, signal_number, False
    def write(self, text):
        if not self.signalled:
            self.signalled = True
            os.write(3 - self.fd, b"signalled %.3f\\n" % time.monotonic())
            os.kill(os.getpid(), self.signal_number)
        os.write(self.fd, text.encode())
        return len(text)
    def flush(self):
        pass
stream, signal_number = sys.argv.pop(1), int(sys.argv.pop(1))
setattr(sys, stream, Blocked(1 if stream == "stdout" else 2, signal_number))
"""


class TestBlockedOutput:
    # A write to a full pipe is retried after each signal's handler: the
    # run's stop is never taken, and the process ends by the signal itself.
    @pytest.mark.parametrize("stream, words, signal_number", [
        pytest.param("stdout", LONG_SOLVE, signal.SIGTERM, id="mip, its log"),
        pytest.param("stderr", QUESTION + PB, signal.SIGINT, id="pb, the encoder's lines"),
        pytest.param("stdout", QUESTION + PB, signal.SIGHUP, id="pb, its result"),
    ])
    def test_a_signal_ends_the_run_all_the_same(self, stream, words, signal_number, full_pipe, start_python,
                                                scratch, tmp_path, request):
        if "--compiler" in words:
            answer = SLEEPING if stream == "stderr" else 'echo "s UNSATISFIABLE"'
            words = words + ["--solver-path", shell_solver(tmp_path, answer).path]
        else:
            request.getfixturevalue("gurobi_solves")
        child = start_python(BLOCKED_WRITE + RUN_CLI, stream, str(int(signal_number)), *words, **{stream: full_pipe})
        other = child.stderr if stream == "stdout" else child.stdout
        signalled = next(float(line.split()[1]) for line in other if line.startswith("signalled "))
        child.wait(timeout=30)
        assert child.returncode == -signal_number
        assert time.monotonic() - signalled < 2.5
        wait_for(lambda: not list(scratch.iterdir()), within=1)


# A Popen of the program's that forks a child of the program before it
# starts the solver, while the keeper holds the instance: the child sleeps,
# and its pid goes to the file named by FORKED.
FORKING_POPEN = """
import os, subprocess, time
class Popen(subprocess.Popen):
    def __init__(self, *args, **kwargs):
        forked = os.fork()
        if forked == 0:
            os.closerange(0, 3)  # the caller's pipes
            time.sleep(30)
            os._exit(0)
        with open(FORKED, "a") as f:
            f.write(f"{forked}\\n")
        super().__init__(*args, **kwargs)
subprocess.Popen = Popen
"""


@pytest.fixture
def forked(tmp_path):
    """The file of the pids that FORKING_POPEN forks, which end with the test."""
    path = tmp_path / "forked.pids"
    yield path
    for pid in path.read_text().split() if path.exists() else []:
        os.kill(int(pid), signal.SIGKILL)


class TestKilledOutright:
    @pytest.mark.parametrize("kill, setup", [
        pytest.param(lambda child: child.send_signal(signal.SIGKILL), "", id="SIGKILL"),
        pytest.param(lambda child: child.send_signal(signal.SIGQUIT), "", id="SIGQUIT"),
        pytest.param(lambda child: child.send_signal(signal.SIGALRM), "", id="SIGALRM"),
        pytest.param(lambda child: os.killpg(child.pid, signal.SIGKILL), "", id="a kill of its process group"),
        pytest.param(lambda child: child.send_signal(signal.SIGKILL), FORKING_POPEN, id="SIGKILL, a child forked"),
    ])
    def test_the_solver_and_the_instance_end_with_plovarix(self, kill, setup, start_python, scratch, forked,
                                                           tmp_path):
        solver = shell_solver(tmp_path, SLEEPING)
        # Signals that plovarix does not handle, at their default actions;
        # no core file. A group of its own, for the kill of its group.
        child = start_python("import resource\nresource.setrlimit(resource.RLIMIT_CORE, (0, 0))\n"
                             "signal.signal(signal.SIGQUIT, signal.SIG_DFL)\n"
                             f"FORKED = {str(forked)!r}\n" + setup + RUN_CLI,
                             *QUESTION, *PB, "--solver-path", solver.path, start_new_session=True)
        pids = [tmp_path / "solver.pid", tmp_path / "child.pid"]
        wait_for(lambda: all(written_pid(pid) for pid in pids))
        assert list(scratch.iterdir())
        kill(child)
        child.communicate(timeout=30)
        assert child.returncode < 0
        assert all(ended(written_pid(pid), within=1) for pid in pids)
        wait_for(lambda: not list(scratch.iterdir()), within=1)

    def test_a_forked_child_holds_up_no_solve(self, start_python, forked, fake_solver):
        # One solve per value of alpha, each forking a child that outlives
        # the search by far.
        answers = [{"stdout": "s UNSATISFIABLE\n"}] * 3 + [{"stdout": "s SATISFIABLE\nv x1\n"}]
        solver = fake_solver.answering(*answers)
        child = start_python(f"FORKED = {str(forked)!r}\n" + FORKING_POPEN + textwrap.dedent("""
            import sys, time
            from plovarix import Clause
            from plovarix.compilers.pb import PbDecisionPlovarix, PbSolverWrapper
            start = time.monotonic()
            PbDecisionPlovarix.generate(Clause([1]), [(Clause, 1)], max_auxs=0, alpha_ub=3, float_weights=False,
                                        pb_solver=PbSolverWrapper(sys.argv[1], sys.argv[2:]))
            print("%.2f" % (time.monotonic() - start))
        """), solver.path, *solver.args)
        out, err = child.communicate(timeout=60)
        assert child.returncode == 0, err
        assert len(forked.read_text().split()) == 4
        assert float(out.splitlines()[-1]) < 5


def children_and_threads():
    """This process's child processes and its number of threads."""
    tasks = os.listdir("/proc/self/task")
    children = set()
    for task in tasks:
        with open(f"/proc/self/task/{task}/children") as f:
            children.update(f.read().split())
    return children, len(tasks)


def test_main_leaves_nothing_behind(fake_solver, capsys):
    def in_force():
        wakeup_fd = signal.set_wakeup_fd(-1)
        signal.set_wakeup_fd(wakeup_fd)
        return ([signal.getsignal(number) for number in ENDING], wakeup_fd, sys.excepthook, sys.unraisablehook,
                children_and_threads())
    before = in_force()
    solver = wrapped(fake_solver.answering({"stdout": "s UNSATISFIABLE\n"}), fake_solver.directory)
    main(["sat-to-max2sat", "-k", "1", "-b", "0", "-ub", "1", *PB, "--solver-path", solver.path])
    with pytest.raises(FileNotFoundError):
        main(QUESTION + ["--config", "missing.json"])
    assert in_force() == before
    assert capsys.readouterr().out == "PB solver: instance not solved correctly\n"
