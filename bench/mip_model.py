"""Time spent building the MIP model against time spent solving it.

For the clause of three literals with 0 to 5 auxiliary variables, reduced to
clauses of two and one literals as the command line asks (alpha_ub 10,
decimal_precision 1, strict, minimised alpha), prints the seconds in
_generate_model and in optimize, and the share of building. From 3
auxiliary variables on, building should take under 10% of the total.

A solve stops at the time limit (seconds, on the model only); the table
then shows the best alpha found and the solver's bound.

    python bench/mip_model.py [time limit, default 600]
"""
import sys
import time

import gurobipy as gb

from plovarix import Clause, GurobiPlovarix


def config(max_auxs):
    return GurobiPlovarix._Config(
        in_constr=Clause([1, 2, 3]), out_constr_family=[(Clause, 2), (Clause, 1)],
        out_structure_constrs=None, max_auxs=max_auxs, first_aux_var=None,
        minimize_alpha=True, strict_gadget=True, alpha_lb=0.0, alpha_ub=10, alpha_gap=1.0,
        decimal_precision=1, float_weights=True, weights_lb=0.0, weights_ub=10,
        expand_all=True)


def main():
    time_limit = float(sys.argv[1]) if len(sys.argv) > 1 else 600.0
    gb.Model().dispose()  # the licence banner, before the table
    print(f"{'auxs':>4} {'vars':>5} {'constrs':>7} {'build s':>8} {'solve s':>8} {'build %':>7}  result")
    for max_auxs in range(6):
        start = time.perf_counter()
        model, _, alpha = GurobiPlovarix._generate_model(config(max_auxs))
        model.update()
        built = time.perf_counter()
        model.Params.OutputFlag = 0
        model.Params.Threads = 1
        model.Params.TimeLimit = time_limit
        model.optimize()
        solved = time.perf_counter()
        build, solve = built - start, solved - built
        if model.Status == gb.GRB.OPTIMAL:
            result = f"alpha {alpha.X:.2f}"
        elif model.Status == gb.GRB.TIME_LIMIT:
            found = f"{alpha.X:.2f}" if model.SolCount else "none"
            result = f"time limit: alpha {found}, bound {model.ObjBound:.2f}"
        else:
            result = "no gadget"
        print(f"{max_auxs:>4} {model.NumVars:>5} {model.NumConstrs:>7} {build:>8.3f} {solve:>8.3f} "
              f"{100 * build / (build + solve):>6.1f}%  {result}")
        model.dispose()


if __name__ == "__main__":
    main()
