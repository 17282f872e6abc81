"""solvers/clasp_adapter.sh: clasp's exit statuses as the PB back ends take
them, a time limit's included."""
import os
import shlex
import subprocess
import sys

import pytest

from plovarix import Clause
from plovarix.compilers.pb import PbDecisionPlovarix, PbSolverWrapper

from conftest import CLASP, PB, QUESTION, lines

# A model found, its optimality not proven: what clasp prints when a time
# limit ends its search, with the status 11.
UNPROVEN = "s SATISFIABLE\no 5\nv x1 -x2\n"


@pytest.fixture
def fake_clasp(tmp_path):
    """The environment in which `clasp` prints `answer` and exits with
    `status`."""
    def environment(answer, status):
        directory = tmp_path / "bin"
        directory.mkdir(exist_ok=True)
        program = directory / "clasp"
        program.write_text(f"#!/bin/sh\nprintf '%s' {shlex.quote(answer)}\nexit {status}\n")
        program.chmod(0o755)
        return {**os.environ, "PATH": f"{directory}{os.pathsep}{os.environ['PATH']}"}
    return environment


@pytest.mark.parametrize("status, adapted", [(10, 0), (11, 0), (20, 0), (30, 0), (1, 1), (65, 65)])
def test_statuses(status, adapted, fake_clasp):
    result = subprocess.run([str(CLASP), "f.opb"], env=fake_clasp("s UNKNOWN\n", status), capture_output=True)
    assert (result.returncode, result.stdout) == (adapted, b"s UNKNOWN\n")


@pytest.mark.parametrize("answer, status, out, code", [
    pytest.param(UNPROVEN, 11, ["PB solver: instance not solved correctly"], 0, id="a model, no optimum proven"),
    pytest.param("s UNKNOWN\n", 1, [], 1, id="no model"),
])
def test_a_time_limit_on_the_command_line(answer, status, out, code, fake_clasp):
    result = subprocess.run([sys.executable, "-m", "plovarix.cli", *QUESTION, *PB, "--solver-path", str(CLASP),
                             "--solver-args", "time-limit=1"], env=fake_clasp(answer, status),
                            capture_output=True, text=True)
    assert (result.returncode, lines(result)) == (code, out)
    if code:
        assert result.stderr.splitlines()[-1].startswith("subprocess.CalledProcessError: ")


def test_no_model_is_no_answer_to_a_decision_query(fake_clasp, monkeypatch):
    # Taken for "no gadget at this alpha", it would lead the search on to a
    # larger alpha, claimed as the smallest.
    monkeypatch.setenv("PATH", fake_clasp("s UNKNOWN\n", 1)["PATH"])
    with pytest.raises(subprocess.CalledProcessError):
        PbDecisionPlovarix.generate(Clause([1]), [(Clause, 1)], max_auxs=0, pb_solver=PbSolverWrapper(str(CLASP), []),
                                    float_weights=False, alpha_ub=3)
