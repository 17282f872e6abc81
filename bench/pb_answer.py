"""Reading a long PB solver answer, and how soon an interrupt ends it.

The answer: an "s" line, an "o" line and "v" lines of three literals each,
to the given size. A solver that prints a file of it runs under
PbSolverWrapper.solve:

- solve: the whole call, from the solver's start to the parsed answer;
- capture: subprocess.run capturing the same output and decoding it, the
  floor of solve;
- parse: solve less capture;
- interrupt: from a SIGINT sent half-way through the parse to the end of
  the process that reads the answer (marked when the parse was over before
  the signal came).

Targets: parse no slower than before the reading checked for signals,
interrupt under 1 s. The best of several runs counts.

    python bench/pb_answer.py [--megabytes 100] [--runs 3]
"""
import argparse
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time

from plovarix.compilers.pb import PbSolverWrapper


def write_answer(path, size):
    line = b"v x1 -x2 x3\n"
    with open(path, "wb") as f:
        f.write(b"s OPTIMUM FOUND\no 0\n")
        f.write(line * (size // len(line)))


def solving(answer, instance):
    solver = PbSolverWrapper(shlex.join(["cat", answer]), [])
    start = time.perf_counter()
    solver.solve(instance)
    return time.perf_counter() - start


def capturing(answer, instance):
    start = time.perf_counter()
    subprocess.run(["cat", answer, instance], capture_output=True, check=True).stdout.decode("utf-8")
    return time.perf_counter() - start


def interrupting(answer, instance, delay):
    """Seconds from a SIGINT sent `delay` seconds into solve to the end of
    the reading process, and whether the parse was over by then."""
    code = ("import signal, sys, time; signal.signal(signal.SIGINT, signal.default_int_handler)\n"
            "from plovarix.compilers.pb import PbSolverWrapper\n"
            "print('ready', flush=True)\n"
            "PbSolverWrapper(sys.argv[1], []).solve(sys.argv[2])\n"
            "print('parsed', flush=True)\n"
            "time.sleep(60)\n")
    child = subprocess.Popen([sys.executable, "-c", code, shlex.join(["cat", answer]), instance],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    child.stdout.readline()
    time.sleep(delay)
    start = time.perf_counter()
    child.send_signal(signal.SIGINT)
    late = child.stdout.read() != ""
    child.wait()
    return time.perf_counter() - start, late


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--runs", type=int, default=3, help="the best of so many runs counts")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as directory:
        answer = os.path.join(directory, "answer.txt")
        instance = os.path.join(directory, "formula.opb")
        open(instance, "w").close()
        write_answer(answer, options.megabytes * 10**6)
        solve = min(solving(answer, instance) for _ in range(options.runs))
        capture = min(capturing(answer, instance) for _ in range(options.runs))
        interrupt, late = min(interrupting(answer, instance, (solve + capture) / 2) for _ in range(options.runs))
    print(f"{options.megabytes} MB answer: solve {solve:.2f} s, capture {capture:.2f} s, "
          f"parse {solve - capture:.2f} s, interrupt {interrupt:.2f} s{' (after the parse)' if late else ''}")


if __name__ == "__main__":
    main()
