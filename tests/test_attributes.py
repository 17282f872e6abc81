"""The attributes of the package's functions and classes accept and refuse
what those of the interpreter's own functions and classes do, and the tools
that read them (typing.get_type_hints, copy, pickle) treat the package's
functions as Python functions of the same modules."""
import copy
import dataclasses
import inspect
import pickle
import re
import sys
import types
import typing

import pytest

import plovarix.cli  # its functions are among the package's
from plovarix import Clause, Constraint, Gadget, GurobiPlovarix
from plovarix.gadgets import _get_assignment

ATTRIBUTES = ["__name__", "__qualname__", "__module__", "__doc__", "__annotations__", "__dict__"]
# Read-only, as on the interpreter's functions.
FUNCTION_ATTRIBUTES = ATTRIBUTES + ["__globals__"]
DELETE = object()
NATIVE_FUNCTION = type(_get_assignment)


class Text(str):
    pass


VALUES = [
    pytest.param(DELETE, id="deleted"),
    pytest.param("renamed", id="text"),
    pytest.param(Text("renamed"), id="text-subclass"),
    pytest.param(5, id="int"),
    pytest.param(None, id="None"),
    pytest.param({}, id="empty-dict"),
    pytest.param({"x": "int"}, id="dict"),
    pytest.param((), id="tuple"),
]


def outcome(target, attribute, value):
    """The error that setting or deleting the attribute raises, or the value
    read back afterwards."""
    try:
        if value is DELETE:
            delattr(target, attribute)
        else:
            setattr(target, attribute, value)
    except Exception as error:
        return type(error), str(error)
    try:
        return "accepted", getattr(target, attribute)
    except AttributeError as error:
        return "accepted, then missing", str(error)


def uses(function, module):
    """What typing.get_type_hints, copy.copy, copy.deepcopy and a pickle round
    trip by each protocol give for `function`: a result, or an error's type
    and message with the function and `module` in placeholders."""
    def result(use):
        try:
            return use()
        except Exception as error:
            return type(error), str(error).replace(repr(function), "<function>").replace(module, "<module>")
    return [result(lambda: typing.get_type_hints(function)),
            result(lambda: copy.copy(function) is function),
            result(lambda: copy.deepcopy(function) is function)] + [
        result(lambda: pickle.loads(pickle.dumps(function, protocol)) is function)
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1)]


# The Python counterparts have the shape of the package's objects (a
# docstring, annotations) and, where an error message names them, their names.
def python_counterpart(native, home):
    """A Python function with the parameters, docstring and annotations of
    `native`, defined in its module (so its globals are that namespace), and
    kept in the module `home` under the same qualified name, held as the
    package holds `native` (so pickle finds it there as pickle finds `native`
    in its module)."""
    shape = {}
    exec(f"def {native.__name__}{native.__text_signature__}: pass", shape)
    made = shape[native.__name__]
    python = types.FunctionType(made.__code__, vars(sys.modules[native.__module__]), native.__name__,
                                made.__defaults__)
    python.__kwdefaults__ = made.__kwdefaults__
    python.__qualname__, python.__module__, python.__doc__ = native.__qualname__, home.__name__, native.__doc__
    python.__annotations__ = dict(native.__annotations__)
    *owners, name = native.__qualname__.split(".")
    holder, place = sys.modules[native.__module__], home
    for depth, owner in enumerate(owners, 1):
        holder = getattr(holder, owner)
        setattr(place, owner, type(owner, (), {"__module__": home.__name__,
                                               "__qualname__": ".".join(owners[:depth])}))
        place = getattr(place, owner)
    held = inspect.getattr_static(holder, name)
    setattr(place, name, type(held)(python) if isinstance(held, (classmethod, staticmethod, property)) else python)
    return python


HOME = "python_home"


@pytest.fixture
def home(monkeypatch):
    """The module that keeps a test's Python counterparts."""
    module = types.ModuleType(HOME)
    monkeypatch.setitem(sys.modules, HOME, module)
    return module


def python_clause():
    class Clause(Constraint):
        """A kind."""
    return Clause


def python_gadget():
    @dataclasses.dataclass
    class Gadget:
        """A record."""
        in_constr: "Constraint"
    return Gadget


@pytest.fixture(params=[_get_assignment, Clause.reify, vars(GurobiPlovarix)["generate"].__func__],
                ids=["module-function", "method", "class-method-annotated-as-text"])
def functions(request, home):
    """A function of the package and its Python counterpart; the package's
    function gets its attributes back afterwards."""
    function = request.param
    saved = {attribute: getattr(function, attribute) for attribute in ATTRIBUTES}
    saved["__dict__"] = dict(function.__dict__)
    yield function, python_counterpart(function, home)
    for attribute, value in saved.items():
        setattr(function, attribute, value)


@pytest.mark.parametrize("value", VALUES)
@pytest.mark.parametrize("attribute", FUNCTION_ATTRIBUTES)
def test_function_attributes_as_on_python_functions(functions, attribute, value):
    native, python = functions
    assert outcome(native, attribute, value) == outcome(python, attribute, value)
    # The repr and the argument errors print the qualified name.
    assert repr(native) == f"<function {native.__qualname__} at {id(native):#x}>"
    with pytest.raises(TypeError, match=f"^{re.escape(native.__qualname__)}\\(\\) missing"):
        native()


@pytest.mark.parametrize("value", VALUES)
@pytest.mark.parametrize("attribute", FUNCTION_ATTRIBUTES)
def test_tools_treat_a_changed_function_as_a_python_function(functions, attribute, value):
    """A function renamed or moved so that pickle no longer finds it fails
    as a Python function does; other changes leave it picklable."""
    native, python = functions
    modules = native.__module__, python.__module__
    outcome(native, attribute, value)
    outcome(python, attribute, value)
    assert uses(native, modules[0]) == uses(python, modules[1])


def package_functions():
    """Every function of the package that the names of its modules lead to."""
    found = {}

    def visit(owner, module):
        for name, value in vars(owner).items():
            function = value.__func__ if isinstance(value, (classmethod, staticmethod)) else value
            function = function.fget if isinstance(function, property) else function
            if type(function) is NATIVE_FUNCTION:
                found[id(function)] = function
            elif isinstance(value, type) and value.__module__ == module and not name.startswith("__"):
                visit(value, module)

    for module in sorted(name for name in sys.modules if name.startswith("plovarix")):
        visit(sys.modules[module], module)
    return list(found.values())


@pytest.mark.parametrize("native", package_functions(), ids=lambda f: f"{f.__module__}.{f.__qualname__}")
def test_tools_treat_every_function_as_a_python_function_of_its_module(native, home):
    python = python_counterpart(native, home)
    assert native.__globals__ is python.__globals__
    assert uses(native, native.__module__) == uses(python, HOME)


def test_a_pickled_function_loads_in_a_fresh_interpreter_as_a_worker_does(python_child):
    pickled = pickle.dumps(Clause.get_lit_truth_value)
    result = python_child("""
        import pickle, sys
        function = pickle.loads(bytes.fromhex(sys.argv[1]))
        print(function.__module__, function.__qualname__, function(-1, 0), function(-1, 1))
    """, pickled.hex())
    assert result.stdout == "plovarix.constraints Clause.get_lit_truth_value 1 0\n", result.stderr


@pytest.mark.parametrize("function", [GurobiPlovarix.generate, vars(GurobiPlovarix)["generate"].__func__],
                         ids=["bound-method", "function"])
def test_annotations_kept_as_text_resolve_to_the_package_classes(function):
    hints = typing.get_type_hints(function)
    assert hints["in_constr"] is Constraint
    assert hints["initial_solution"] == typing.Optional[Gadget]


@pytest.fixture(params=[(Clause, python_clause), (Gadget, python_gadget)], ids=["kind", "record"])
def classes(request):
    """A class of the package and its Python counterpart; the package's class
    gets its attributes back afterwards."""
    cls, counterpart = request.param
    names = {attribute: getattr(cls, attribute) for attribute in ("__name__", "__qualname__")}
    own = {key: value for key, value in vars(cls).items() if key in ATTRIBUTES}
    yield cls, counterpart()
    for attribute, value in names.items():
        setattr(cls, attribute, value)
    for key in ("__module__", "__doc__", "__annotations__"):
        if key in own:
            setattr(cls, key, own[key])
        elif key in vars(cls):
            delattr(cls, key)


@pytest.mark.parametrize("value", VALUES)
@pytest.mark.parametrize("attribute", ATTRIBUTES)
def test_class_attributes_as_on_python_classes(classes, attribute, value):
    package_class, python_class = classes
    assert outcome(package_class, attribute, value) == outcome(python_class, attribute, value)
