"""SIGINT while the optimizer solves. The optimizer handles SIGINT itself
during a solve, and only ends the solve: a run must hear a SIGINT however
late it comes, and where SIGINT is ignored, the solve must never be
interrupted. Each test runs a real process whose standard output sends the
SIGINT as the solver's log reaches a given line: the first line of the
solve, or lines that come once the optimum is found."""
import signal

import pytest

from conftest import QUESTION, RUN_CLI, report

# Standard output, for the code that follows it: it sends SIGINT once, as
# a line of the log begins with the program's first argument.
SIGNALLING_LOG = """
import os, signal, sys, time
class Log:
    def __init__(self, out, line):
        self.out, self.line, self.sent = out, line, False
    def write(self, text):
        if not self.sent and text.startswith(self.line):
            self.sent = True
            os.kill(os.getpid(), signal.SIGINT)
            time.sleep(0.05)  # a handler would run here
        return self.out.write(text)
    def flush(self):
        self.out.flush()
sys.stdout = Log(sys.stdout, sys.argv.pop(1))
"""
GENERATE = """
from plovarix import Clause, GurobiPlovarix
gadget = GurobiPlovarix.generate(Clause([1, 2, 3]), [(Clause, 2), (Clause, 1)], max_auxs=1, alpha_ub=10,
                                 decimal_precision=1)
print("bounds", gadget.bounds)
"""
LINES = pytest.mark.parametrize("line", ["Gurobi Optimizer version", "Optimal solution found", "Best objective"])


@pytest.mark.usefixtures("gurobi_solves")
class TestSigintDuringASolve:
    @LINES
    def test_a_run_hears_it_however_late(self, line, start_python):
        child = start_python(SIGNALLING_LOG + RUN_CLI, line, *QUESTION)
        out, err = child.communicate(timeout=60)
        assert (child.returncode, report(err)) == (130, [])
        assert "Is valid gadget?" not in out

    @LINES
    @pytest.mark.parametrize("caller, result", [
        pytest.param(RUN_CLI, "Is valid gadget? True", id="the command line"),
        pytest.param(GENERATE, "bounds (2.5, 3.5)", id="generate"),
    ])
    def test_an_ignored_one_never_reaches_the_optimizer(self, line, caller, result, start_python):
        child = start_python(SIGNALLING_LOG + caller, line, *QUESTION, ignoring=signal.SIGINT)
        out, err = child.communicate(timeout=60)
        assert (child.returncode, report(err)) == (0, [])
        assert result in out.splitlines() and "Gadget NOT FOUND" not in out
