"""A program that exits while a compile runs in another of its threads. As
it finalizes, the interpreter ends a thread that asks for the GIL back; the
program must still exit with the status it asked for, abort nowhere, and
leave no solver running and no instance behind.

Each test runs the program in a child process and tells it to exit at a
moment chosen on purpose: once its compile is where the interpreter ends it.
The program's finalization then lasts long enough for the compile's thread
to wake inside it."""
import pathlib
import signal
import subprocess
import time

import pytest

from conftest import CLASP, LARGE_MODEL, LONG_SOLVE, PB, QUESTION, shell_solver, wait_for, written_pid

# The program: it defines `work`, then runs it. No core dump of a failed
# run.
PROGRAM = """
import os, resource, sys, threading, time
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

# Readable once the interpreter finalizes.
finalizing = os.pipe()

class SlowFinalization:
    # Its finalizer tells `finalizing` and lets go of the GIL while the
    # interpreter finalizes, by then without the module's globals.
    def __del__(self, write=os.write, sleep=time.sleep):
        write(finalizing[1], b"!")
        sleep(0.3)

# The interpreter drops the entries of sys.modules as it finalizes; this
# module's globals may outlive that, held by the compile's thread.
sys.modules["slow finalization"] = SlowFinalization()
{work}
{run}
"""
# `work` in a daemon thread; the program exits with status 3 when the test
# writes a line to its standard input.
IN_A_DAEMON = """
threading.Thread(target=work, daemon=True).start()
sys.stdin.readline()
sys.exit(3)
"""
# `work` in a thread that is not a daemon, which the main thread joins; as
# the program exits, the interpreter says on standard error that it is
# about to wait for the worker.
IN_A_WORKER = """
worker = threading.Thread(target=work)
worker.start()
threading._register_atexit(lambda: os.write(2, b"waiting for the worker\\n"))
worker.join()
"""

# `work` for a compile of a PB back end with the solver at sys.argv[1].
PB_COMPILE = """
from plovarix import Clause
from plovarix.compilers.pb import {backend}, PbSolverWrapper
def work():
    {backend}.generate(Clause([1, 2, 3]), [(Clause, 2), (Clause, 1)], max_auxs=1, alpha_ub={alpha_ub},
                       float_weights=False, pb_solver=PbSolverWrapper(sys.argv[1], []))
"""
# `work` for the command line with the arguments of the program.
CLI = """
from plovarix.cli import main
def work():
    main(sys.argv[1:])
"""
# `work` for a solve of minutes on the MIP back end.
MIP_COMPILE = """
from plovarix import Clause, GurobiPlovarix
def work():
    GurobiPlovarix.generate(Clause([1, 2, 3, 4, 5, 6]), [(Clause, 2), (Clause, 1)], max_auxs=2, alpha_ub=10,
                            decimal_precision=1)
"""

# Solvers that write their pid, which is their process group's id, and go
# on: clasp, a sleep, or comments that never end.
CLASP_SOLVER = f'echo $$ > solver.pid\nexec {CLASP} "$@"'
SLEEPING = 'echo $$ > solver.pid\nsleep 60 & echo $! > child.pid\nwait'
WRITING = 'echo $$ > solver.pid\nwhile :; do echo "c searching"; sleep 0.01; done'

# What the user sees of a run that went wrong as the interpreter finalized.
ABORTS = ("terminate called", "FATAL", "Fatal Python error")


def wait_for_the_solver(tmp_path):
    wait_for(lambda: written_pid(tmp_path / "solver.pid"))


def group_ended(group, within=1):
    """Whether every process of process group `group` ends within so many
    seconds."""
    def members():
        for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
            try:
                fields = stat.read_text().rsplit(")", 1)[1].split()
            except (FileNotFoundError, ProcessLookupError):
                continue
            if int(fields[2]) == group and fields[0] != "Z":
                yield stat
    deadline = time.monotonic() + within
    while any(members()) and time.monotonic() < deadline:
        time.sleep(0.01)
    return not any(members())


def in_a_daemon(work):
    return PROGRAM.format(work=work, run=IN_A_DAEMON)


def exit_after(child, wait):
    """Tells the program to exit once `wait()` has returned; its standard
    error."""
    wait()
    child.stdin.write("\n")
    child.stdin.flush()
    return child.communicate(timeout=30)[1]


def assert_clean_end(child, err, status, scratch, tmp_path):
    """The program ended with `status` and nothing that an abort prints; the
    solver's processes and the instance are gone within a second."""
    assert child.returncode == status, err
    assert not [line for line in err.splitlines() if line.startswith(ABORTS)], err
    wait_for(lambda: list(scratch.iterdir()) == [], within=1)
    solver = written_pid(tmp_path / "solver.pid")
    assert solver is None or group_ended(solver)


@pytest.mark.parametrize("work, body, args", [
    pytest.param(PB_COMPILE.format(backend="PbPlovarix", alpha_ub=30), CLASP_SOLVER, [], id="PbPlovarix, clasp"),
    pytest.param(PB_COMPILE.format(backend="PbPlovarix", alpha_ub=10), WRITING, [], id="PbPlovarix, a long answer"),
    pytest.param(PB_COMPILE.format(backend="PbDecisionPlovarix", alpha_ub=10), SLEEPING, [],
                 id="PbDecisionPlovarix"),
    pytest.param(CLI, SLEEPING, [*QUESTION, *PB, "--solver-path"], id="the command line, PB"),
])
def test_an_exit_while_the_pb_solver_runs(work, body, args, start_python, scratch, tmp_path):
    solver = shell_solver(tmp_path, body)
    child = start_python(in_a_daemon(work), *args, solver.path, stdin=subprocess.PIPE)
    err = exit_after(child, lambda: wait_for_the_solver(tmp_path))
    assert_clean_end(child, err, 3, scratch, tmp_path)


@pytest.mark.usefixtures("gurobi_solves")
@pytest.mark.parametrize("work, args", [
    pytest.param(MIP_COMPILE, [], id="GurobiPlovarix"),
    pytest.param(CLI, LONG_SOLVE, id="the command line, MIP"),
])
def test_an_exit_while_the_optimizer_solves(work, args, start_python, scratch, tmp_path):
    # The optimizer's log goes through Python, line by line: the interpreter
    # ends the solve's thread as it takes the GIL for a line of the log.
    work = "sys.stdout.reconfigure(line_buffering=True)\n" + work
    child = start_python(in_a_daemon(work), *args, stdin=subprocess.PIPE)
    # The log's table of nodes: the solve is under way.
    err = exit_after(child, lambda: next(line for line in child.stdout if "Expl Unexpl" in line))
    assert_clean_end(child, err, 3, scratch, tmp_path)


# gurobipy's models, whose constraints come through Python code that says
# once on standard output that a model is being built.
TELLING_MODELS = """
import gurobipy
class Model(gurobipy.Model):
    told = False
    def addConstr(self, *args, **kwargs):
        if not Model.told:
            Model.told = True
            print("building", flush=True)
        return super().addConstr(*args, **kwargs)
gurobipy.Model = Model
"""
# `work` for the question of LARGE_MODEL, whose model takes seconds to
# build.
LARGE_MIP_COMPILE = """
from plovarix import Clause, GurobiPlovarix
def work():
    GurobiPlovarix.generate(Clause([1, 2, 3]), [(Clause, 2), (Clause, 1)], max_auxs=11, alpha_ub=10,
                            decimal_precision=1)
"""


@pytest.mark.usefixtures("gurobi_solves")
@pytest.mark.parametrize("work, args", [
    pytest.param(LARGE_MIP_COMPILE, [], id="GurobiPlovarix"),
    pytest.param(CLI, LARGE_MODEL, id="the command line, MIP"),
])
def test_an_exit_while_the_model_is_built(work, args, start_python, scratch, tmp_path):
    # The compile's thread runs Python code of gurobipy's and of the
    # program's as it builds: the exit lets it reach its next check point,
    # where it waits for the process's end.
    child = start_python(in_a_daemon(TELLING_MODELS + work), *args, stdin=subprocess.PIPE)
    err = exit_after(child, child.stdout.readline)
    assert_clean_end(child, err, 3, scratch, tmp_path)


def test_an_exit_while_python_code_that_a_compile_calls_waits(start_python, scratch, tmp_path):
    # A solver wrapper whose path is looked up as the solve asks for it:
    # the lookup, Python code, lets go of the GIL until the interpreter
    # finalizes, and the unwind meets the solve's own frames.
    work = """
from plovarix.compilers.pb import PbSolverWrapper
def work(read=os.read, finalized=finalizing[0]):
    class LookedUp(PbSolverWrapper):
        @property
        def path(self):
            print("looking up", flush=True)
            read(finalized, 1)
            return "true"
        @path.setter
        def path(self, value):
            pass
    LookedUp(None, []).solve("formula.opb")
"""
    child = start_python(in_a_daemon(work), stdin=subprocess.PIPE)
    err = exit_after(child, child.stdout.readline)
    assert_clean_end(child, err, 3, scratch, tmp_path)


def test_an_exit_while_the_instance_is_written(start_python, scratch, tmp_path):
    # An instance of a gigabyte: the exit comes while the compile computes
    # and writes it, long before any solver runs. What the encoder
    # announces on standard error runs to megabytes: it goes to a file.
    solver = shell_solver(tmp_path, SLEEPING)
    work = PB_COMPILE.format(backend="PbPlovarix", alpha_ub=100000)
    with open(tmp_path / "stderr", "w") as errors:
        child = start_python(in_a_daemon(work), solver.path, stdin=subprocess.PIPE, stderr=errors)
        exit_after(child, lambda: wait_for(lambda: any(path.stat().st_size > 1 << 20
                                                       for path in scratch.rglob("*.opb"))))
    assert_clean_end(child, (tmp_path / "stderr").read_text(), 3, scratch, tmp_path)
    assert written_pid(tmp_path / "solver.pid") is None


def test_two_interrupts_while_a_worker_compiles(start_python, scratch, tmp_path):
    # The first interrupt ends the main thread's join, the second the
    # interpreter's wait for the worker, a thread that is not a daemon.
    solver = shell_solver(tmp_path, SLEEPING)
    work = PB_COMPILE.format(backend="PbPlovarix", alpha_ub=10)
    child = start_python(PROGRAM.format(work=work, run=IN_A_WORKER), solver.path)
    wait_for_the_solver(tmp_path)
    child.send_signal(signal.SIGINT)
    # The main thread's traceback, then the interpreter's wait.
    err = line = ""
    while line != "waiting for the worker\n":
        line = child.stderr.readline()
        assert line, err
        err += line
    time.sleep(0.1)
    child.send_signal(signal.SIGINT)
    err += child.communicate(timeout=30)[1]
    # The interpreter ends the process by the interrupt's signal.
    assert_clean_end(child, err, -signal.SIGINT, scratch, tmp_path)
