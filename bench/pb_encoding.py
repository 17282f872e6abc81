"""Writing a PB optimisation instance, against writing its bytes in one go
and against the time clasp takes to solve it.

The question: a clause of three literals, clauses of two and of one literal
as the output family, integer weights up to a small alpha_ub, and 0 to 5
auxiliary variables. For each size:

- write: the back end writing its instance (opening the file, encoding,
  closing it, until the solver would start);
- raw: the same bytes written to the same disk in one go;
- lines: the instance's own lines handed to a text file one write each,
  which is how the back end hands them over; the floor of `write`;
- clasp: clasp solving the instance.

Targets: write at most three times raw, and under 10% of clasp from 3
auxiliary variables on. A size on which clasp takes longer than the limit
ends the ladder. Every write goes to a new file, as the back end's do in
their temporary directory; the best of several runs counts.

    python bench/pb_encoding.py [--alpha-ub 10] [--clasp-limit 600] [--runs 15]
"""
import argparse
import contextlib
import io
import os
import subprocess
import tempfile
import time

from plovarix import Clause, PbPlovarix


def question(max_auxs, alpha_ub):
    return PbPlovarix._Config(
        in_constr=Clause([1, 2, 3]), out_constr_family=[(Clause, 2), (Clause, 1)], out_structure_constrs=None,
        max_auxs=max_auxs, first_aux_var=None, minimize_alpha=True, strict_gadget=True, alpha_lb=0.0,
        alpha_ub=alpha_ub, alpha_gap=1.0, decimal_precision=5, float_weights=False, weights_lb=0.0,
        weights_ub=alpha_ub, expand_all=True, refine=False)


def remove(path):
    if os.path.exists(path):
        os.remove(path)


class WriteTimer:
    """Stands in for the solver: the back end calls it once the instance is
    written and closed."""

    def solve(self, filename):
        self.written = time.perf_counter()
        return None, None, None


def write_instance(path, max_auxs, alpha_ub):
    remove(path)
    timer = WriteTimer()
    # The alpha variables announced on standard error and the rejection of
    # the stand-in's empty answer are not part of the write.
    with contextlib.redirect_stderr(io.StringIO()), contextlib.redirect_stdout(io.StringIO()):
        start = time.perf_counter()
        PbPlovarix._generate(path, timer, question(max_auxs, alpha_ub))
    return timer.written - start


def write_raw(path, data):
    remove(path)
    start = time.perf_counter()
    with open(path, "wb") as f:
        f.write(data)
    return time.perf_counter() - start


def write_lines(path, lines):
    remove(path)
    start = time.perf_counter()
    with open(path, "w", buffering=1 << 20) as f:
        f.writelines(lines)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--alpha-ub", type=int, default=10)
    parser.add_argument("--clasp-limit", type=float, default=600.0, help="seconds")
    parser.add_argument("--runs", type=int, default=15, help="the best of so many writes counts")
    options = parser.parse_args()
    print(f"clause of 3 literals, family [(Clause, 2), (Clause, 1)], alpha_ub {options.alpha_ub}")
    print(f"{'auxs':>4} {'bytes':>9} {'lines':>6} {'write ms':>9} {'raw ms':>7} {'x raw':>6} "
          f"{'lines ms':>9} {'clasp s':>8} {'of clasp':>8}")

    def best(write):
        return min(write() for _ in range(options.runs))

    with tempfile.TemporaryDirectory() as directory:
        instance = os.path.join(directory, "formula.opb")
        copy = os.path.join(directory, "copy.opb")
        for max_auxs in range(6):
            writing = best(lambda: write_instance(instance, max_auxs, options.alpha_ub))
            with open(instance, "rb") as f:
                data = f.read()
            lines = data.decode().splitlines(keepends=True)
            raw = best(lambda: write_raw(copy, data))
            line_by_line = best(lambda: write_lines(copy, lines))
            row = (f"{max_auxs:>4} {len(data):>9} {len(lines):>6} {writing * 1e3:>9.2f} {raw * 1e3:>7.2f} "
                   f"{writing / raw:>6.2f} {line_by_line * 1e3:>9.2f}")
            start = time.perf_counter()
            try:
                subprocess.run(["clasp", instance], capture_output=True, timeout=options.clasp_limit)
            except subprocess.TimeoutExpired:
                print(f"{row}  clasp took over {options.clasp_limit:g} s: the ladder stops here")
                break
            solving = time.perf_counter() - start
            print(f"{row} {solving:>8.2f} {writing / solving:>8.2%}")


if __name__ == "__main__":
    main()
