import subprocess
import sys
import textwrap

import pytest


def run_python(code, *args, **kwargs):
    """Runs `code` in a fresh interpreter, as a user's program would."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code), *args],
        capture_output=True, text=True, **kwargs)


@pytest.fixture
def python_child():
    return run_python


@pytest.fixture(scope="session")
def gurobi_solves():
    """Skips, saying why, where gurobipy cannot build models: the licence
    bundled with the newest gurobipy for an interpreter can expire."""
    result = run_python("""
        import gurobipy
        try:
            gurobipy.Model()
        except gurobipy.GurobiError as e:
            print(e)
    """)
    lines = [line for line in result.stdout.splitlines() if not line.startswith("Restricted license")]
    refusal = "\n".join(lines).strip() or (result.stderr.strip() if result.returncode else "")
    if refusal:
        pytest.skip(f"gurobipy cannot solve on this interpreter: {refusal.splitlines()[-1]}")
