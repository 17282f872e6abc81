"""Misuse of the package's objects raises a Python exception; it never ends
the interpreter. Each case runs in a child process, where an abort shows as
a status instead of taking the test run with it."""
import subprocess
import sys

import pytest

from conftest import TESTS

SETUP = """
from plovarix import Clause, Gadget
from plovarix.gadgets import WeightedConstraint
from plovarix.compilers.gurobi import GurobiPlovarix
from plovarix.compilers.pb import PbPlovarix
g = Gadget(Clause([1]), [WeightedConstraint(1, Clause([1]))], bounds=(0, 1))
"""


@pytest.mark.parametrize("misuse, error", [
    ("g.out_constrs.append(5); g.show_assignment_values()", "AttributeError"),
    ("g.out_constrs.append(Clause([2])); g.show_assignment_values()", "AttributeError"),
    ("del g.in_constr; g.scale_weights(2)", "AttributeError"),
    ("Clause([1]).reify({1: []}, None, {2: 0})", "IndexError"),
    ("PbPlovarix._interpret_solution(Clause([1]), [], 1, {'x1': 'w_0_1'}, {'x1': True})", "IndexError"),
    ("GurobiPlovarix._check_gadget_bounds_for_in_value_tuple(object(), (1,))", "AttributeError"),
    # The repr and the argument errors print a function's qualified name.
    ("from plovarix.gadgets import _get_assignment as f; del f.__qualname__; repr(f)", "TypeError"),
    ("from plovarix.gadgets import _get_assignment as f; f.__qualname__ = 5; repr(f)", "TypeError"),
    ("from plovarix.gadgets import _get_assignment as f; del f.__qualname__; f()", "TypeError"),
])
def test_misuse_raises(python_child, misuse, error):
    result = python_child(SETUP + f"""
try:
    {misuse}
except Exception as e:
    print(type(e).__name__)
""")
    assert (result.returncode, result.stdout.strip()) == (0, error), result.stderr


@pytest.mark.parametrize("seed", range(4))
def test_random_calls_fail_only_with_python_exceptions(tmp_path, seed):
    result = subprocess.run([sys.executable, str(TESTS / "misuse_sweep.py"), str(seed), "400"],
                            cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert (result.returncode, result.stdout) == (0, "done\n"), result.stderr[-2000:]
