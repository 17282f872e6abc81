"""The writable attributes of the package's functions and classes accept and
refuse what those of the interpreter's own functions and classes do."""
import dataclasses
import re

import pytest

from plovarix import Clause, Constraint, Gadget
from plovarix.gadgets import _get_assignment

ATTRIBUTES = ["__name__", "__qualname__", "__module__", "__doc__", "__annotations__", "__dict__"]
DELETE = object()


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


# The Python counterparts have the shape of the package's objects (a
# docstring, annotations) and, where an error message names them, their names.
def python_get_assignment():
    def _get_assignment(variables, values):
        pass
    return _get_assignment


def python_reify():
    def reify(self, var_mapping: "Dict", model: "Model", assignment: "Optional" = None) -> "Var":
        """Reifies."""
    return reify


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


@pytest.fixture(params=[(_get_assignment, python_get_assignment), (Clause.reify, python_reify)],
                ids=["module-function", "method"])
def functions(request):
    """A function of the package and its Python counterpart; the package's
    function gets its attributes back afterwards."""
    function, counterpart = request.param
    saved = {attribute: getattr(function, attribute) for attribute in ATTRIBUTES}
    saved["__dict__"] = dict(function.__dict__)
    yield function, counterpart()
    for attribute, value in saved.items():
        setattr(function, attribute, value)


@pytest.mark.parametrize("value", VALUES)
@pytest.mark.parametrize("attribute", ATTRIBUTES)
def test_function_attributes_as_on_python_functions(functions, attribute, value):
    native, python = functions
    assert outcome(native, attribute, value) == outcome(python, attribute, value)
    # The repr and the argument errors print the qualified name.
    assert repr(native) == f"<function {native.__qualname__} at {id(native):#x}>"
    with pytest.raises(TypeError, match=f"^{re.escape(native.__qualname__)}\\(\\) missing"):
        native()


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
