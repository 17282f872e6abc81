"""SIGINT while the optimizer solves. The optimizer handles SIGINT itself
during a solve, and only ends the solve: a run must hear a SIGINT however
late it comes, and where SIGINT is ignored, the solve must never be
interrupted. Each test runs a real process whose standard output sends the
SIGINT as the solver's log reaches a given line: the first line of the
solve, or lines that come once the optimum is found."""
import signal
import textwrap
import time

import pytest

from conftest import BEFORE_OPTIMIZE, QUESTION, RUN_CLI, SIGNAL_ACTIONS, report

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

    def test_an_ignored_one_stays_ignored_after_the_solve(self, start_python):
        # As the solve starts, SIGINT's action is not the program's, as
        # when a solve in another thread has just returned and left the
        # optimizer's: the optimizer puts that back as the solve returns.
        # The program keeps the solve's callback.
        child = start_python(BEFORE_OPTIMIZE + SIGNAL_ACTIONS + textwrap.dedent("""
            import os, signal, time
            kept = []
            def before_optimize(callback):
                kept.append(callback)
                set_action(signal.SIGINT, Sigaction())  # SIG_DFL
        """) + GENERATE + textwrap.dedent("""
            print("SIGINT blocked:", signal.SIGINT in signal.pthread_sigmask(signal.SIG_BLOCK, []))
            os.kill(os.getpid(), signal.SIGINT)
            time.sleep(0.1)
            print("SIGINT ignored after the solve")
        """), ignoring=signal.SIGINT)
        out, err = child.communicate(timeout=60)
        assert (child.returncode, report(err)) == (0, [])
        assert out.splitlines()[-3:] == ["bounds (2.5, 3.5)", "SIGINT blocked: False", "SIGINT ignored after the solve"]


# A thread that sends SIGINT to the program as soon as SIGINT's action
# changes, which the optimizer's start is the first to do, and says when on
# standard error. It blocks SIGINT itself, so as not to be where it lands.
SIGNALLING_AT_THE_FIRST_CHANGE = SIGNAL_ACTIONS + """
import os, signal, threading, time
def sigint_handler():
    return action_of(signal.SIGINT).handler
def signal_at_the_first_change():
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
    first = sigint_handler()
    while sigint_handler() == first:
        pass
    os.kill(os.getpid(), signal.SIGINT)
    os.write(2, b"signalled %.3f\\n" % time.monotonic())
threading.Thread(target=signal_at_the_first_change, daemon=True).start()
"""


@pytest.mark.usefixtures("gurobi_solves")
class TestSigintWhileTheOptimizerStarts:
    # Its own handler would take it, print "Interrupt request received" and
    # forget it.
    @pytest.mark.parametrize("caller, ignoring, status, result", [
        pytest.param(RUN_CLI, None, 130, None, id="a run"),
        pytest.param(RUN_CLI, signal.SIGINT, 0, "Is valid gadget? True", id="a run, SIGINT ignored"),
        pytest.param(GENERATE, signal.SIGINT, 0, "bounds (2.5, 3.5)", id="generate, SIGINT ignored"),
    ])
    def test_reaches_the_program(self, caller, ignoring, status, result, start_python):
        child = start_python(SIGNALLING_AT_THE_FIRST_CHANGE + caller, *QUESTION, ignoring=ignoring)
        out, err = child.communicate(timeout=60)
        assert (child.returncode, [line for line in report(err) if not line.startswith("signalled ")]) == (status, [])
        assert "Interrupt request received" not in out
        lines = out.splitlines()
        assert result in lines if result else not any(line.startswith("Is valid gadget?") for line in lines)

    def test_ends_a_run_blocked_at_the_optimizers_first_line(self, full_pipe, start_python):
        # The optimizer's licence line blocks in its write while its own
        # handler is in force.
        child = start_python(SIGNALLING_AT_THE_FIRST_CHANGE + RUN_CLI, *QUESTION, stdout=full_pipe)
        signalled = float(child.stderr.readline().split()[1])
        child.wait(timeout=30)
        assert child.returncode == -signal.SIGINT
        assert time.monotonic() - signalled < 2.5
