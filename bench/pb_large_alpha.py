"""The long loops of the PB optimising back end at a large alpha_ub, each on
its own, for their cost against their check points.

The question: the command line's clause of three literals with one
auxiliary variable, clauses of two and of one literal, whole weights. At
alpha_ub 50000 its instance holds 1.6 million variables and 572 MB; the
time grows with alpha_ub.

- encode: the instance written to a stream that keeps nothing (the
  encoding alone, the maps of names included);
- write: the instance written to a file, as the back end writes it, until
  the solver would start;
- decode: a full answer (every variable, as clasp gives it) read back as a
  gadget.

Target: the same times as before the loops checked for a stop. The best of
several runs counts.

    python bench/pb_large_alpha.py [--alpha-ub 50000] [--runs 3]
"""
import argparse
import contextlib
import io
import os
import tempfile
import time

from plovarix import Clause, PbPlovarix


def question(alpha_ub):
    return PbPlovarix._Config(
        in_constr=Clause([1, 2, 3]), out_constr_family=[(Clause, 2), (Clause, 1)], out_structure_constrs=None,
        max_auxs=1, first_aux_var=None, minimize_alpha=True, strict_gadget=True, alpha_lb=0.0,
        alpha_ub=alpha_ub, alpha_gap=1.0, decimal_precision=1, float_weights=False, weights_lb=0.0,
        weights_ub=alpha_ub, expand_all=True, refine=False)


class Discarded:
    def write(self, text):
        return len(text)


class WriteTimer:
    """Stands in for the solver: the back end calls it once the instance is
    written and closed."""

    def solve(self, filename):
        self.written = time.perf_counter()
        return None, None, None


def quietly(run):
    # The alpha indicators announced on standard error, and the rejection of
    # the stand-in's empty answer, are not part of the loops.
    with contextlib.redirect_stderr(io.StringIO()), contextlib.redirect_stdout(io.StringIO()):
        return run()


def encoding(config):
    start = time.perf_counter()
    vars_map, constrs = quietly(lambda: PbPlovarix._to_opb(Discarded(), config))
    return time.perf_counter() - start, (vars_map, constrs)


def writing(config, path):
    timer = WriteTimer()
    start = time.perf_counter()
    quietly(lambda: PbPlovarix._generate(path, timer, config))
    os.remove(path)
    return timer.written - start


def decoding(config, vars_map, constrs):
    reverse_vars_map = {f"x{number}": name for name, number in vars_map.items()}
    # Each candidate at weight 0, alpha at its bound: the answer every
    # variable has, nothing selected.
    chosen = {f"a_{config.alpha_ub}"} | {f"w_{i}_0" for i in range(len(constrs))}
    sol = {instance: name in chosen for instance, name in reverse_vars_map.items()}
    start = time.perf_counter()
    quietly(lambda: PbPlovarix._interpret_solution(config.in_constr, constrs, config.alpha_ub,
                                                   reverse_vars_map, sol))
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--alpha-ub", type=int, default=50000)
    parser.add_argument("--runs", type=int, default=3, help="the best of so many runs counts")
    options = parser.parse_args()
    config = question(options.alpha_ub)
    encode, (vars_map, constrs) = encoding(config)
    for _ in range(options.runs - 1):
        encode = min(encode, encoding(config)[0])
    with tempfile.TemporaryDirectory() as directory:
        write = min(writing(config, os.path.join(directory, "formula.opb")) for _ in range(options.runs))
    decode = min(decoding(config, vars_map, constrs) for _ in range(options.runs))
    print(f"alpha_ub {options.alpha_ub}, {len(vars_map)} variables: encode {encode:.3f} s, "
          f"write {write:.3f} s, decode {decode:.3f} s")


if __name__ == "__main__":
    main()
