"""The keeper, which removes what plovarix leaves when it dies without its
own clean-up: each test kills a real process where the keeper must serve,
and looks at what is left in its TMPDIR and which of its processes run."""
import os
import signal

from conftest import shell_solver, wait_for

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
