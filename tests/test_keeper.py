"""The keeper, which removes what plovarix leaves when it dies without its
own clean-up: each test kills a real process where the keeper must serve,
and looks at what is left in its TMPDIR and which of its processes run."""
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import textwrap

import pytest

from conftest import ended, shell_solver, wait_for

# A decision question whose first solve, at alpha 0, takes the solver given
# as the program's first argument.
COMPILE = """
import sys
from plovarix import Clause
from plovarix.compilers.pb import PbDecisionPlovarix, PbSolverWrapper
def compile():
    PbDecisionPlovarix.generate(Clause([1]), [(Clause, 1)], max_auxs=0, alpha_ub=3, float_weights=False,
                                pb_solver=PbSolverWrapper(sys.argv[1], []))
"""

# A solver that writes its pid and its directory to a file named after the
# pid of the process that runs it, then sleeps.
RECORDING = 'echo "$$ $(dirname "$1")" > "$PPID.solver"\nexec sleep 60'


def solves(directory):
    """What the RECORDING solvers wrote: for each process that ran one, the
    solver's pid and its instance directory."""
    found = {}
    for path in directory.glob("*.solver"):
        pid, instance = path.read_text().split()
        found[int(path.stem)] = int(pid), instance
    return found


def children(pid):
    """The child processes of process `pid`."""
    tasks = pathlib.Path(f"/proc/{pid}/task")
    return [int(child) for task in tasks.iterdir() for child in (task / "children").read_text().split()]


@pytest.fixture
def strays():
    """Processes that outlive a test that failed, killed with it."""
    pids = []
    yield pids
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


# The kernel SIGKILLs the program as the first thing in its TMPDIR is made,
# before the call that makes it returns: an inotify watch of TMPDIR whose
# signal of readiness (F_SETSIG) is SIGKILL. The first thing a compile
# makes there is its instance directory.
KILL_AT_CREATION = """
import ctypes, fcntl, os, signal, tempfile
IN_CREATE, F_SETSIG = 0x100, 10
libc = ctypes.CDLL(None, use_errno=True)
watch = libc.inotify_init1(os.O_CLOEXEC)
assert libc.inotify_add_watch(watch, os.fsencode(tempfile.gettempdir()), IN_CREATE) >= 0
fcntl.fcntl(watch, F_SETSIG, signal.SIGKILL)
fcntl.fcntl(watch, fcntl.F_SETOWN, os.getpid())
fcntl.fcntl(watch, fcntl.F_SETFL, os.O_ASYNC)
"""


def test_a_sigkill_as_the_directory_appears_leaves_nothing(start_python, scratch, tmp_path):
    solver = shell_solver(tmp_path, "exec sleep 60")
    child = start_python(COMPILE + KILL_AT_CREATION + "compile()\n", solver.path)
    child.communicate(timeout=30)
    assert child.returncode == -signal.SIGKILL
    wait_for(lambda: not list(scratch.iterdir()), within=1)


# A Popen of the program's that forks a child the first time: the child
# unwinds its parent's compile, then runs one of its own.
CHILD_COMPILES = """
import os, subprocess
class Forked(Exception):
    pass
PARENT = os.getpid()
class Popen(subprocess.Popen):
    def __init__(self, *args, **kwargs):
        if os.getpid() == PARENT and os.fork() == 0:
            raise Forked
        super().__init__(*args, **kwargs)
subprocess.Popen = Popen
try:
    compile()
except Forked:
    compile()
"""


def test_a_child_forked_during_a_compile_keeps_its_own(start_python, scratch, tmp_path, strays):
    # As the child unwinds, its copy of what its parent keeps goes: were it
    # released, the child's own compile would be kept no more; were it
    # removed, the parent's solver would lose its instance.
    solver = shell_solver(tmp_path, RECORDING)
    parent = start_python(COMPILE + CHILD_COMPILES, solver.path)
    wait_for(lambda: len(solves(tmp_path)) == 2)
    solved = solves(tmp_path)
    strays.extend(pid for pid, _ in solved.values())
    child = next(pid for pid in solved if pid != parent.pid)
    # The child has unwound its copy of the parent's compile, whose
    # instance is the parent's.
    assert os.path.isdir(solved[parent.pid][1])
    solver_pid, directory = solved[child]
    os.kill(child, signal.SIGKILL)
    assert ended(child, within=1)
    assert ended(solver_pid, within=1)
    wait_for(lambda: not os.path.exists(directory), within=1)
    assert os.path.dirname(directory) == str(scratch)


def test_the_directory_is_private_and_goes_with_what_the_solver_made(scratch, tmp_path):
    from plovarix import Clause
    from plovarix.compilers.pb import PbDecisionPlovarix
    solver = shell_solver(tmp_path, 'd=$(dirname "$1")\nstat -c "%a %n" "$d" > seen\n'
                                    'mkdir "$d/made"\n: > "$d/made/file"\necho "s UNSATISFIABLE"')
    assert PbDecisionPlovarix.generate(Clause([1]), [(Clause, 1)], max_auxs=0, alpha_ub=0, float_weights=False,
                                       pb_solver=solver) is None
    mode, directory = (tmp_path / "seen").read_text().split()
    assert (mode, os.path.dirname(directory)) == ("700", str(scratch))
    assert list(scratch.iterdir()) == []


def can_trace():
    """Whether strace runs here and may trace its children."""
    return bool(shutil.which("strace")) and subprocess.run(["strace", "-qq", "-o", os.devnull, "true"],
                                                          capture_output=True).returncode == 0


# Another thread forks as the keeper's start has made its socket pair and
# before it has stored it. strace raises SIGUSR1 as the program enters
# socketpair, so that its handler runs as the call returns; the handler
# sends SIGUSR2 to a thread whose handler is fork() itself, which needs no
# interpreter lock, and gives it 0.3 s to fork. The child lives on with
# what it was forked with.
FORK_AFTER_SOCKETPAIR = """
import ctypes, signal, threading, time
libc = ctypes.CDLL(None)
libc.signal.restype, libc.signal.argtypes = ctypes.c_void_p, [ctypes.c_int, ctypes.c_void_p]
def pause():
    while True:
        libc.pause()
forker = threading.Thread(target=pause, daemon=True)
forker.start()
libc.signal(signal.SIGUSR2, ctypes.cast(libc.fork, ctypes.c_void_p).value)
@ctypes.CFUNCTYPE(None, ctypes.c_int)
def after_socketpair(number):
    signal.pthread_kill(forker.ident, signal.SIGUSR2)
    time.sleep(0.3)
libc.signal(signal.SIGUSR1, ctypes.cast(after_socketpair, ctypes.c_void_p).value)
"""


@pytest.mark.skipif(not can_trace(), reason="strace cannot trace here")
def test_a_fork_as_the_keeper_starts_holds_up_no_keeper(scratch, tmp_path, strays):
    solver = shell_solver(tmp_path, RECORDING)
    # A session of its own, for strace, the program and the forked child to
    # end together.
    traced = subprocess.Popen(["strace", "-qq", "-o", os.devnull, "-e", "inject=socketpair:signal=SIGUSR1",
                               sys.executable, "-c", textwrap.dedent(FORK_AFTER_SOCKETPAIR + COMPILE + "compile()\n"),
                               solver.path], env={**os.environ, "TMPDIR": str(scratch)}, start_new_session=True)
    try:
        wait_for(lambda: solves(tmp_path))
        [(program, (solver_pid, _))] = solves(tmp_path).items()
        strays.append(solver_pid)
        wait_for(lambda: len(children(program)) == 2)  # the solver and the forked child
        os.kill(program, signal.SIGKILL)
        assert ended(solver_pid, within=1)
        wait_for(lambda: not list(scratch.iterdir()), within=1)
    finally:
        os.killpg(traced.pid, signal.SIGKILL)
        traced.wait()
