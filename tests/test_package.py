import subprocess

import plovarix
import plovarix.constraints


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
