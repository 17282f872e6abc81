"""Time per row of the exhaustive gadget check, natively and generically.

A gadget over 16 variables (a clause of 4 literals and 12 auxiliary
variables) has 2^16 rows. The native path handles exact clauses; a subclass
of Clause takes the generic path through the Python operations. The last
line writes the same rows, one write per row, to show what writing alone
costs.

    python bench/exhaustive_check.py
"""
import contextlib
import io
import os
import random
import sys
import tempfile
import time

from plovarix import Clause, Gadget
from plovarix.gadgets import WeightedConstraint


class SubClause(Clause):
    pass


def make_gadget(kind, variables=16, constraints=40, seed=7):
    rng = random.Random(seed)
    out = []
    for _ in range(constraints):
        chosen = rng.sample(range(1, variables + 1), 2)
        out.append(WeightedConstraint(rng.choice([0.5, 1.0, 1.5]),
                                      kind([v if rng.random() < 0.5 else -v for v in chosen])))
    # Every auxiliary variable must occur for the check to enumerate it.
    out += [WeightedConstraint(1.0, kind([v])) for v in range(5, variables + 1)]
    return Gadget(kind([1, 2, 3, 4]), out, bounds=(9.0, 10.0))


def timed(run, out):
    with contextlib.redirect_stdout(out):
        start = time.perf_counter()
        run()
        return time.perf_counter() - start


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "rows.txt")
        results = {}
        for name, kind in (("native", Clause), ("generic", SubClause)):
            gadget = make_gadget(kind)
            with open(path, "w") as out:
                results[name] = timed(gadget.show_assignment_values, out)
        with open(path) as f:
            lines = f.readlines()
        rows = len(lines) - 1
        with open(path, "w") as out:
            results["writing alone"] = timed(lambda: [sys.stdout.write(line) for line in lines], out)
    print(f"rows: {rows}")
    for name, seconds in results.items():
        print(f"{name:>14}: {seconds:.3f} s, {seconds / rows * 1e6:.2f} us per row")


if __name__ == "__main__":
    main()
