import json
import os
import pathlib
import shlex
import subprocess
import sys
import textwrap
import time

import pytest


def run_python(code, *args, **kwargs):
    """Runs `code` in a fresh interpreter, as a user's program would."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code), *args],
        capture_output=True, text=True, **kwargs)


@pytest.fixture
def python_child():
    return run_python


@pytest.fixture
def recorded_clause():
    """A kind of clause whose generation leaves a trace in `generated`."""
    from plovarix import Clause

    class Recorded(Clause):
        generated = []

        @classmethod
        def gen_constraints_from_vars(cls, vars, arity):
            cls.generated.append(len(vars))
            return super().gen_constraints_from_vars(vars, arity)
    return Recorded


@pytest.fixture
def copied_clause():
    """A kind of clause whose arity is the number of candidates it gives, all
    the clause of the first variable: many candidates, made at once."""
    from plovarix import Clause

    class Copied(Clause):
        @classmethod
        def gen_constraints_from_vars(cls, vars, arity):
            return [Clause([vars[0]])] * arity
    return Copied


TESTS = pathlib.Path(__file__).parent
# The adapter that lets clasp answer as the PB back ends expect.
CLASP = TESTS.parent / "solvers" / "clasp_adapter.sh"

# A question for the command line, and the options of its PB back end.
QUESTION = ["sat-to-max2sat", "-k", "3", "-b", "1", "-ub", "10"]
PB = ["--compiler", "pb", "--integer-weights"]
# A solve of minutes on the MIP back end, whose model is built in a moment.
LONG_SOLVE = ["sat-to-max2sat", "-k", "6", "-b", "2", "-ub", "10"]
# A model that takes seconds to build, larger than gurobipy's bundled
# licence solves: the build needs no licence.
LARGE_MODEL = ["sat-to-max2sat", "-k", "3", "-b", "11", "-ub", "10"]


def lines(result):
    """What the system printed: gurobipy's licence banner is not its own."""
    return [line for line in result.stdout.splitlines() if not line.startswith("Restricted license")]


def gurobi_refusal():
    """Why gurobipy cannot build models on this interpreter, or nothing."""
    result = subprocess.run([sys.executable, str(TESTS / "gurobi_licence.py")], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else result.stderr.strip().splitlines()[-1]


GUROBI_REFUSAL = gurobi_refusal()
SKIP_REASON = f"gurobipy cannot solve on this interpreter: {GUROBI_REFUSAL}"


@pytest.fixture(scope="session")
def gurobi_solves():
    """Skips, saying why, where gurobipy cannot build models."""
    if GUROBI_REFUSAL:
        pytest.skip(SKIP_REASON)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Reports the skips for want of gurobipy once per class or module."""
    report = (yield).get_result()
    if (GUROBI_REFUSAL and report.skipped and isinstance(report.longrepr, tuple)
            and report.longrepr[2].endswith(SKIP_REASON)):
        owner = item.getparent(pytest.Class) or item.getparent(pytest.Module)
        line = owner.reportinfo()[1]
        report.longrepr = (owner.nodeid.split("::")[0], (line or 0) + 1, report.longrepr[2])


# A child that must take SIGINT and SIGHUP sets their default handlers
# itself: started by a shell as a background job, or under nohup, it
# inherits them ignored.
INTERRUPTIBLE = ("import signal\n"
                 "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
                 "signal.signal(signal.SIGHUP, signal.SIG_DFL)\n")


# Code that has each model of GurobiPlovarix call before_optimize(callback),
# which the code that follows defines, as it is asked to optimize.
BEFORE_OPTIMIZE = """
from plovarix import GurobiPlovarix
class Model:
    def __init__(self, model):
        self.model = model
    def __getattr__(self, name):
        return getattr(self.model, name)
    def optimize(self, callback):
        before_optimize(callback)
        self.model.optimize(callback)
build = GurobiPlovarix._generate_model
def generate_model(cls, config):
    model, c2w, alpha = build(config)
    return Model(model), c2w, alpha
GurobiPlovarix._generate_model = classmethod(generate_model)
"""


# Code that reads and sets the C library's signal actions, below the
# interpreter's table: action_of(number), set_action(number, action), and
# Sigaction(), a zeroed action, which is SIG_DFL.
SIGNAL_ACTIONS = """
import ctypes
class Sigaction(ctypes.Structure):
    _fields_ = [("handler", ctypes.c_void_p), ("mask", ctypes.c_ulong * 16), ("flags", ctypes.c_int),
                ("restorer", ctypes.c_void_p)]
libc = ctypes.CDLL(None)
def action_of(number):
    found = Sigaction()
    libc.sigaction(number, None, ctypes.byref(found))
    return found
def set_action(number, action):
    libc.sigaction(number, ctypes.byref(action), None)
"""


# The command line run as the main module of a program's code.
RUN_CLI = "import runpy\nrunpy.run_module('plovarix.cli', run_name='__main__', alter_sys=True)\n"


@pytest.fixture
def start_python(scratch):
    """Starts `code` in a fresh interpreter, as a user's program, with the
    signals that end a run at their defaults (or `ignoring` one, as nohup
    does) and `scratch` as its TMPDIR; what still runs at the end is killed."""
    children = []

    def start(code, *args, ignoring=None, **options):
        prelude = INTERRUPTIBLE + (f"signal.signal({int(ignoring)}, signal.SIG_IGN)\n" if ignoring else "")
        options = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **options}
        children.append(subprocess.Popen([sys.executable, "-c", prelude + textwrap.dedent(code), *args], text=True,
                                         env={**os.environ, "TMPDIR": str(scratch)}, **options))
        return children[-1]
    yield start
    for child in children:
        if child.poll() is None:
            child.kill()
            child.communicate()


@pytest.fixture
def full_pipe():
    """The write end of a pipe that holds all it can and that nobody reads."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    try:
        while True:
            os.write(write_end, b"x" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    yield write_end
    os.close(read_end)
    os.close(write_end)


@pytest.fixture
def start_cli(start_python):
    """The command line as a user starts it from an interactive shell."""
    return lambda *words, **options: start_python(RUN_CLI, *words, **options)


def report(err):
    """Standard error but what the PB encoder announces there."""
    return [line for line in err.splitlines() if not line.startswith(("a_", "finally ran "))]


def running(pid):
    """Whether process `pid` still runs: a zombie that no one reaps does not."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def ended(pid, within=5):
    """Whether process `pid` ends within so many seconds: a process killed
    a moment ago may not have died yet."""
    deadline = time.monotonic() + within
    while running(pid) and time.monotonic() < deadline:
        time.sleep(0.01)
    return not running(pid)


def written_pid(path):
    """The pid that a script wrote to `path`, or None before it has."""
    text = path.read_text() if path.exists() else ""
    return int(text) if text.strip() else None


def wait_for(ready, within=30):
    """Waits until `ready()` holds, for so many seconds at most."""
    deadline = time.monotonic() + within
    while not ready() and time.monotonic() < deadline:
        time.sleep(0.02)
    assert ready()


def shell_solver(directory, body):
    """A solver that is a shell script running `body` with the instance file
    as $1, in `directory`."""
    from plovarix.compilers.pb import PbSolverWrapper
    script = directory / "solver.sh"
    script.write_text(f"#!/bin/sh\ncd {shlex.quote(str(directory))}\n{body}\n")
    script.chmod(0o755)
    return PbSolverWrapper(str(script), [])


def wrapped(solver, directory):
    """`solver` with its arguments, started by a shell script that waits for
    it, as a script that adapts a solver's exit status does."""
    script = directory / "wrapper.sh"
    script.write_text(f'#!/bin/sh\n{solver.path} "$@" {shlex.join(solver.args)}\n')
    script.chmod(0o755)
    return type(solver)(str(script), [])


class FakeSolver:
    """The scripted solver of fake_pb_solver.py and the calls it received."""

    def __init__(self, directory):
        self.directory = directory

    def answering(self, *answers):
        from plovarix.compilers.pb import PbSolverWrapper
        (self.directory / "answers.json").write_text(json.dumps(answers))
        program = shlex.join([sys.executable, str(TESTS / "fake_pb_solver.py")])
        return PbSolverWrapper(program, [str(self.directory)])

    def calls(self):
        path = self.directory / "calls.jsonl"
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []


@pytest.fixture
def fake_solver(tmp_path):
    directory = tmp_path / "fake_solver"
    directory.mkdir()
    return FakeSolver(directory)


@pytest.fixture
def scratch(tmp_path, monkeypatch):
    """The directory that temporary directories are made in, empty at first."""
    import tempfile
    directory = tmp_path / "scratch"
    directory.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(directory))
    return directory
