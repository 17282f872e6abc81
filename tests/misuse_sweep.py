"""Calls the package's operations with random, mostly wrong arguments.

    misuse_sweep.py SEED CALLS

Each call may fail, but only with a Python exception: a native body that
let a C++ exception escape would end this process instead. Between calls it
deletes or sets attributes of the package's functions and classes, which the
calls and the reprs then meet. Prints "done"
after the last call (through its own copy of standard output: an operation
given the number 1 as a file name closes the first). Run it from an empty
directory, as an operation given a file name may write there.
"""
import contextlib
import inspect
import io
import os
import random
import sys

import plovarix
from plovarix import cli, compilers, constraints, gadgets
from plovarix.compilers import gurobi, pb
from plovarix.constraints import CNF, AtMost, Clause, Parity2
from plovarix.gadgets import Gadget, WeightedConstraint
from plovarix.compilers.pb import PbSolverWrapper


def gadget(*extra):
    g = Gadget(Clause([1]), [WeightedConstraint(1, Clause([1]))], bounds=(0, 1))
    g.out_constrs.extend(extra)
    return g


def values():
    """Fresh each call, as an operation may change what it is given."""
    without_input = gadget()
    del without_input.in_constr
    odd_bounds = gadget()
    odd_bounds.bounds = 5
    odd_relation = Clause([1, 2])
    odd_relation.relation = [1, "a"]
    without_relation = Clause([3])
    del without_relation.relation
    return [
        None, 0, 1, -1, 2, 63, 2 ** 70, 1.5, float("nan"), True, "", "x", "w_0_1", b"x",
        [], [1], [1, -2], [[1]], {}, {1: []}, {1: 0}, {2: 0}, {"x1": True}, {"x1": "w_0_1"},
        (), (1,), (0, 1), (Clause, 2), [(Clause, 1)], [(Clause, 99)], [(int, 1)],
        Clause([1]), Clause([1, -2]), Parity2([1, 2, 1]), CNF([Clause([1])]), AtMost([1, 2]),
        gadget(), gadget(5), gadget(Clause([2])), without_input, odd_bounds,
        odd_relation, without_relation,
        WeightedConstraint(2, Clause([1])), WeightedConstraint(None, None),
        object(), int, Clause, Gadget, io.StringIO(),
        PbSolverWrapper(None, []), PbSolverWrapper("no-such-pb-solver", []),
    ]


def operations():
    """(owner, name) of every function and class member of the package."""
    found = []
    for module in (plovarix, constraints, gadgets, compilers, gurobi, pb, cli):
        for name, obj in vars(module).items():
            if not getattr(obj, "__module__", "").startswith("plovarix"):
                continue
            if inspect.isclass(obj):
                found += [(obj, member) for member in vars(obj)
                          if member not in ("__dict__", "__weakref__", "__module__", "__doc__")]
            elif callable(obj):
                found.append((module, name))
    return found


# What users may change on a function or a class. Those that an object
# lacks land in its __dict__, or are refused.
ATTRIBUTES = ("__name__", "__qualname__", "__module__", "__doc__", "__annotations__", "__dict__",
              "__defaults__", "__kwdefaults__")


def changeable(found):
    """The package's classes and the functions that its modules and classes hold."""
    objects = []
    for owner, name in found:
        member = vars(owner).get(name)
        member = getattr(member, "__func__", None) or getattr(member, "fget", None) or member
        if inspect.isclass(member) or callable(member):
            objects.append(member)
    return objects


def change_attribute(target, rng, pool):
    attribute = rng.choice(ATTRIBUTES)
    try:
        if rng.random() < 0.5:
            delattr(target, attribute)
        else:
            setattr(target, attribute, rng.choice(pool))
    except Exception:
        pass
    with contextlib.suppress(Exception):
        repr(target)


def parameter_count(function, rng):
    try:
        return len(inspect.signature(function).parameters)
    except Exception:  # also what a changed __module__ makes inspect raise
        return rng.randint(0, 4)


def main():
    report = os.dup(1)
    rng = random.Random(int(sys.argv[1]))
    found = operations()
    targets = changeable(found)
    for _ in range(int(sys.argv[2])):
        if rng.random() < 0.1:
            change_attribute(rng.choice(targets), rng, values())
            continue
        owner, name = rng.choice(found)
        function = getattr(owner, name, None)
        if not callable(function):
            continue
        pool = values()
        count = parameter_count(function, rng) if rng.random() < 0.8 else rng.randint(0, 5)
        args = [rng.choice(pool) for _ in range(count)]
        # A method mostly gets an instance of its class, often a damaged one.
        own = [v for v in pool if inspect.isclass(owner) and isinstance(v, owner)]
        member = vars(owner).get(name) if inspect.isclass(owner) else None
        if args and own and not isinstance(member, (classmethod, staticmethod)) and rng.random() < 0.7:
            args[0] = rng.choice(own)
        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
            try:
                function(*args)
            except Exception:
                pass
            except SystemExit:
                pass  # the command line's usage errors
    os.write(report, b"done\n")


if __name__ == "__main__":
    main()
