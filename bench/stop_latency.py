"""How soon SIGTERM ends a command-line run in each of its long loops.

A program calls plovarix.cli.main inside try / except SystemExit / finally,
as a user's program would, and gets SIGTERM at a chosen moment:

- pb encoding, first line: as the encoder announces its first alpha
  indicator on standard error, before the variables are numbered;
- pb encoding, last line: as it announces the last one, when the weight
  indicators are numbered, the longest loop before the header;
- pb write at N MB: when the instance file has reached N MB (the bench
  watches it);
- mip build: as the model begins to be built (the question may be larger
  than gurobipy's bundled licence solves: building needs no licence).

Each row shows the exit status (143 is the ordinary end), the seconds from
the signal to the caller's `finally` and to the end of the process, and
whether the temporary directory was left empty. Target: the `finally`
within 0.1 s or so of the signal, and nothing left.

    python bench/stop_latency.py [--alpha-ub 50000] [--write-mb 100 ...] [--mip-auxs 6]
"""
import argparse
import glob
import os
import signal
import subprocess
import sys
import tempfile
import textwrap
import time

# SIGTERM sent to itself when the encoder writes a line on standard error
# that begins with LINE, or when the model begins to be built with BUILD.
CALLER = textwrap.dedent("""
    import os, signal, sys, time
    moment = sys.argv.pop(1)

    def send():
        os.write(1, b"signalled at %.4f\\n" % time.monotonic())
        os.kill(os.getpid(), signal.SIGTERM)

    class Announcements:
        def __init__(self, out, start):
            self.out, self.start = out, start
        def write(self, text):
            if self.start and text.startswith(self.start):
                self.start = None
                send()
            return self.out.write(text)
        def flush(self):
            self.out.flush()

    if moment.startswith("line:"):
        sys.stderr = Announcements(sys.stderr, moment[len("line:"):])
    elif moment == "build":
        from plovarix import GurobiPlovarix
        build = GurobiPlovarix._generate_model
        def generate_model(cls, config):
            send()
            return build(config)
        GurobiPlovarix._generate_model = classmethod(generate_model)

    from plovarix.cli import main
    try:
        main(sys.argv[1:])
    except SystemExit as error:
        os.write(1, b"except SystemExit %d\\n" % error.code)
        raise
    finally:
        os.write(1, b"finally at %.4f\\n" % time.monotonic())
""")


def instance_size(scratch):
    files = glob.glob(os.path.join(scratch, "*", "*.opb"))
    try:
        return os.path.getsize(files[0]) if files else 0
    except FileNotFoundError:
        return 0


def run(moment, words, scratch, write_bytes=None):
    """(status, seconds to finally, seconds to the end, leftovers)."""
    with open(os.path.join(scratch, "..", "stderr.txt"), "w") as err:
        child = subprocess.Popen([sys.executable, "-c", CALLER, moment, *words], stdout=subprocess.PIPE,
                                 stderr=err, text=True, env={**os.environ, "TMPDIR": scratch})
        signalled = None
        if write_bytes is not None:
            while instance_size(scratch) < write_bytes and child.poll() is None:
                time.sleep(0.001)
            signalled = time.monotonic()
            child.send_signal(signal.SIGTERM)
        out, _ = child.communicate()
        ended = time.monotonic()
    marks = dict(line.rsplit(" ", 1) for line in out.splitlines() if " at " in line)
    signalled = signalled or float(marks["signalled at"])
    to_finally = float(marks["finally at"]) - signalled if "finally at" in marks else None
    return child.returncode, to_finally, ended - signalled, os.listdir(scratch)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--alpha-ub", type=int, default=50000)
    parser.add_argument("--write-mb", type=int, nargs="*", default=[100], help="instance sizes to signal at")
    parser.add_argument("--mip-auxs", type=int, default=6, help="auxiliary variables of the MIP question")
    options = parser.parse_args()
    pb = ["sat-to-max2sat", "-k", "3", "-b", "1", "-ub", str(options.alpha_ub), "--compiler", "pb", "-iw",
          "--solver-path", "/bin/true"]
    mip = ["sat-to-max2sat", "-k", "3", "-b", str(options.mip_auxs), "-ub", "10"]
    cases = [(f"pb -ub {options.alpha_ub} encoding, first line", "line:a_", pb, None),
             (f"pb -ub {options.alpha_ub} encoding, last line", f"line:a_{options.alpha_ub} ", pb, None)]
    cases += [(f"pb -ub {options.alpha_ub} write at {mb} MB", "none", pb, mb * 10**6) for mb in options.write_mb]
    cases.append((f"mip -b {options.mip_auxs} build", "build", mip, None))
    print(f"{'moment':<40} {'status':>6} {'finally s':>9} {'end s':>6}  left")
    for label, moment, words, write_bytes in cases:
        with tempfile.TemporaryDirectory() as directory:
            scratch = os.path.join(directory, "scratch")
            os.mkdir(scratch)
            status, to_finally, to_end, left = run(moment, words, scratch, write_bytes)
        shown = "never" if to_finally is None else f"{to_finally:.3f}"
        print(f"{label:<40} {status:>6} {shown:>9} {to_end:>6.3f}  {left or 'nothing'}", flush=True)


if __name__ == "__main__":
    main()
