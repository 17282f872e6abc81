"""The verdicts of the exhaustive check on the gadgets the MIP back end finds.

For the clause of k = 2, 3, 4 literals with m = 1, 2, 3 auxiliary
variables, reduced to clauses of two and one literals as the command line
asks (alpha_ub 20, decimal_precision 1, strict, minimised alpha), in both
encodings, with real and with whole weights, and with and without the
command line's refinement restrictions: prints the bounds found, the two
verdicts and the seconds taken. Every gadget found should be valid and
strict.

    python bench/mip_ladder.py
"""
import argparse
import contextlib
import io
import itertools
import time

import gurobipy as gb

from plovarix import Clause, GurobiPlovarix
from plovarix.cli import create_refinements


def compile_and_check(k, m, expand_all, float_weights, refine):
    options = argparse.Namespace(refinement_constraints=refine, input_clause_size=k, max_auxs=m)
    with contextlib.redirect_stdout(io.StringIO()):
        gadget = GurobiPlovarix.generate(
            Clause(range(1, k + 1)), [(Clause, 2), (Clause, 1)],
            out_structure_constrs=create_refinements(options), max_auxs=m, alpha_ub=20,
            decimal_precision=1, float_weights=float_weights, expand_all=expand_all,
            gurobi_output_flag=0)
        verdicts = gadget.show_assignment_values() if gadget else None
    return gadget, verdicts


def main():
    gb.Model().dispose()  # the licence banner, before the table
    print(f"{'k':>2} {'m':>2} {'encoding':>11} {'weights':>7} {'refine':>6}  {'bounds':<12} "
          f"{'valid':>5} {'strict':>6} {'s':>6}")
    invalid = 0
    for k, m, expand_all, float_weights, refine in itertools.product(
            (2, 3, 4), (1, 2, 3), (True, False), (True, False), (False, True)):
        label = (f"{k:>2} {m:>2} {'selectors' if expand_all else 'reification':>11} "
                 f"{'real' if float_weights else 'whole':>7} {'yes' if refine else 'no':>6}  ")
        start = time.perf_counter()
        try:
            gadget, verdicts = compile_and_check(k, m, expand_all, float_weights, refine)
        except gb.GurobiError as e:  # the bundled licence's size limit
            print(label + str(e).split(";")[0])
            continue
        seconds = time.perf_counter() - start
        bounds = str(gadget.bounds) if gadget else "none"
        valid, strict = verdicts or (None, None)
        invalid += verdicts != (True, True)
        print(f"{label}{bounds:<12} {valid!s:>5} {strict!s:>6} {seconds:>6.2f}")
    print(f"gadgets not valid and strict: {invalid}")


if __name__ == "__main__":
    main()
