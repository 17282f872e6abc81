import importlib.util
import subprocess
import sys

import pytest

import plovarix
import plovarix.constraints

from conftest import CLASP, run_python


def test_exports_are_the_defining_modules_classes():
    import plovarix.compilers.gurobi
    import plovarix.compilers.pb
    import plovarix.gadgets
    assert plovarix.__all__ == ["Gadget", "Constraint", "Clause", "GurobiPlovarix", "PbPlovarix",
                                "AtMostStructureConstraint", "AtLeastStructureConstraint"]
    homes = [plovarix.gadgets, plovarix.constraints, plovarix.constraints, plovarix.compilers.gurobi,
             plovarix.compilers.pb, plovarix.compilers, plovarix.compilers]
    for name, home in zip(plovarix.__all__, homes):
        assert getattr(plovarix, name) is getattr(home, name)


def test_star_import_takes_exactly_the_exports(python_child):
    result = python_child("""
        ns = {}
        exec("from plovarix import *", ns)
        import plovarix
        print(sorted(k for k in ns if k != "__builtins__") == sorted(plovarix.__all__))
    """)
    assert result.stdout.strip() == "True", result.stderr


def test_import_loads_the_submodules_but_not_the_command_line(python_child):
    result = python_child("""
        import sys, plovarix
        print(sorted(m for m in sys.modules if m.startswith("plovarix")))
    """)
    assert eval(result.stdout) == ["plovarix", "plovarix.compilers", "plovarix.compilers.gurobi",
                                   "plovarix.compilers.pb", "plovarix.constraints", "plovarix.gadgets"]


def test_import_without_gurobipy_fails_and_leaves_nothing_registered(python_child):
    result = python_child("""
        import sys
        sys.modules["gurobipy"] = None
        try:
            import plovarix
        except ModuleNotFoundError as e:
            print("refused:", e.name)
        print("plovarix" in sys.modules)
        print(any(getattr(f, "__module__", "") == "plovarix" for f in sys.meta_path))
        del sys.modules["gurobipy"]
        import plovarix
        print(plovarix.Clause([1]))
    """)
    assert result.stdout.split("\n")[:4] == ["refused: gurobipy", "False", "False", "1"], result.stderr


def test_a_later_import_reuses_what_a_failed_one_initialised(python_child):
    result = python_child("""
        import sys

        class Refusing:
            @staticmethod
            def find_spec(name, path=None, target=None):
                if name == "plovarix.compilers":
                    raise ImportError("refused")

        sys.meta_path.insert(0, Refusing)
        try:
            import plovarix
        except ImportError as e:
            print(e)
        print("plovarix" in sys.modules)
        Clause = sys.modules["plovarix.constraints"].Clause
        sys.meta_path.remove(Refusing)
        import plovarix
        print(plovarix.Clause is Clause, Clause([1, 2]))
    """)
    assert result.stdout.split("\n")[:3] == ["refused", "False", "True 1 2"], result.stderr


def test_a_second_import_reuses_the_package():
    import importlib
    assert importlib.import_module("plovarix") is plovarix


def library_path():
    return plovarix.__file__


def test_library_exports_only_its_entry_point():
    out = subprocess.run(["nm", "-D", "--defined-only", library_path()],
                         capture_output=True, text=True, check=True).stdout
    assert [line.split()[-1] for line in out.splitlines()] == ["PyInit_plovarix"]


def test_library_needs_only_the_c_and_maths_libraries():
    out = subprocess.run(["readelf", "-d", library_path()],
                         capture_output=True, text=True, check=True).stdout
    needed = {line.split("[")[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line}
    # ld-linux is glibc's own loader, which its thread-local storage calls into.
    allowed = {"libc.so.6", "libm.so.6"}
    assert {n for n in needed if not n.startswith("ld-linux")} <= allowed, needed


# What the objects of the first import give, before and after another
# import of the package: the table of classes that their methods use stays
# the one of the first import.
USE_FIRST_IMPORT = """
clause = Clause([1, 2])
print(clause, clause.get_truth_value({1: 0, 2: 0}), clause == Clause([2, 1]), Cut([3, 4]))
gadget = Gadget(Clause([1]), [WeightedConstraint(2, Clause([1]))], bounds=(0, 2))
print(gadget.show_assignment_values())
scaled = gadget.scale_weights(3)
print(type(scaled) is Gadget, type(scaled.out_constrs[0]) is WeightedConstraint, scaled)
found = PbPlovarix.generate(clause, [(Clause, 2), (Clause, 1)], max_auxs=0, float_weights=False,
                            alpha_ub=5, pb_solver=PbSolverWrapper(CLASP, []))
print(type(found) is Gadget, found.bounds, found.show_assignment_values())
"""

FIRST_IMPORT = """
import importlib, sys
import plovarix
from plovarix import Clause, Gadget, PbPlovarix
from plovarix.constraints import Cut
from plovarix.gadgets import WeightedConstraint
from plovarix.compilers.pb import PbSolverWrapper
CLASP = sys.argv[1]
"""


def use_first_import(between, before=""):
    """The lines that `before` and `between` print, then those of the first
    import's objects used after it."""
    result = run_python(before + FIRST_IMPORT + between + USE_FIRST_IMPORT, str(CLASP))
    assert result.returncode == 0, result.stderr
    return result.stdout.splitlines()


@pytest.fixture(scope="module")
def undisturbed():
    """The lines of the first import's objects with nothing in between."""
    return use_first_import("")


@pytest.mark.parametrize("again, said", [
    ("for name in [m for m in sys.modules if m.startswith('plovarix')]:\n"
     "    del sys.modules[name]\n"
     "import plovarix", "plovarix can be imported only once per process"),
    ("del sys.modules['plovarix']\nimport plovarix", "plovarix can be imported only once per process"),
    ("del sys.modules['plovarix.constraints']\nimport plovarix.constraints",
     "plovarix.constraints can be imported only once per process"),
    ("assert importlib.reload(plovarix) is plovarix", "imported"),
], ids=["every-entry", "the-package", "a-submodule", "reload"])
def test_a_second_import_is_refused_and_the_first_keeps_working(undisturbed, again, said):
    between = "try:\n" + "".join(f"    {line}\n" for line in again.splitlines()) + (
        "    print('imported')\n"
        "except ImportError as e:\n"
        "    print(e)\n")
    assert use_first_import(between) == [said] + undisturbed


SUBINTERPRETER_IMPORT = """
import os
try:
    import plovarix
    said = "imported"
except ImportError as e:
    said = type(e).__name__ + ": " + str(e)
os.write(1, (said + "\\n").encode())
"""


def needing(module):
    """Skips, saying why, where the interpreter lacks the test module that
    starts sub-interpreters."""
    if not importlib.util.find_spec(module):
        pytest.skip(f"this interpreter has no {module} to start a sub-interpreter")


def run_in_isolated_subinterpreter():
    """The statement that runs `code` in a sub-interpreter that checks the
    modules it imports."""
    if sys.version_info < (3, 12):
        pytest.skip("sub-interpreters that check the modules they import came with 3.12")
    config = ("use_main_obmalloc=True, allow_fork=True, allow_exec=True, allow_threads=True, "
              "allow_daemon_threads=True, check_multi_interp_extensions=True")
    if sys.version_info >= (3, 13):
        needing("_testinternalcapi")
        return ("import types, _testinternalcapi\n"
                f"_testinternalcapi.run_in_subinterp_with_config(code, types.SimpleNamespace({config}, gil='shared'))")
    needing("_testcapi")
    return f"import _testcapi\n_testcapi.run_in_subinterp_with_config(code, {config}, gil=1)"


def run_in_legacy_subinterpreter():
    """The same for a sub-interpreter that checks nothing."""
    needing("_testcapi")
    return "import _testcapi\n_testcapi.run_in_subinterp(code)"


@pytest.mark.parametrize("order", ["before", "after"], ids=["sub-interpreter-first", "main-first"])
@pytest.mark.parametrize("runner, said", [
    (run_in_isolated_subinterpreter, "ImportError: module plovarix does not support loading in subinterpreters"),
    (run_in_legacy_subinterpreter, "ImportError: plovarix can be imported only by the main interpreter: "
                                   "its native code keeps its classes for the whole process"),
], ids=["isolated", "legacy"])
def test_a_subinterpreter_cannot_import_and_the_main_one_can_before_and_after_it(undisturbed, runner, said, order):
    attempt = f"code = {SUBINTERPRETER_IMPORT!r}\n{runner()}\n"
    lines = use_first_import("", before=attempt) if order == "before" else use_first_import(attempt)
    assert lines == [said] + undisturbed
