"""A signal that comes while a compile is in one of its long loops (the PB
encoding, the instance write, the decoding of a solver's answer, the MIP
model's build) is taken within a fraction of a second. A command-line run
then ends by the ordinary path: status 128+n, the caller's `except
SystemExit` and `finally` run soon after the signal, and the instance
directory is removed. Each run is a real process, as a user's program;
the signal comes at a moment the run reaches for certain."""
import signal
import time

import pytest

from conftest import LARGE_MODEL, report, wait_for

# The instance of this question holds 1.6 million variables and 572 MB:
# numbering them takes most of a second, writing them some seconds.
LARGE_PB = ["sat-to-max2sat", "-k", "3", "-b", "1", "-ub", "50000", "--compiler", "pb", "-iw",
            "--solver-path", "/bin/true"]


def caller(setup=""):
    """A program that runs `setup`, which may send the signal itself, then
    calls main, and tells on standard output when it sent the signal, the
    SystemExit it caught and when its `finally` block ran."""
    return setup + """
import os, sys, time
from plovarix.cli import main
try:
    main(sys.argv[1:])
except SystemExit as error:
    os.write(1, b"except SystemExit %d\\n" % error.code)
    raise
finally:
    os.write(1, b"finally at %.4f\\n" % time.monotonic())
"""


def signal_myself_on(condition):
    """Setup code that sends SIGTERM to the program when `condition` (code)
    first holds, where the program calls `send_now()`."""
    return f"""
import os, signal, sys, time
def send_now():
    os.write(1, b"signalled at %.4f\\n" % time.monotonic())
    os.kill(os.getpid(), signal.SIGTERM)
{condition}
"""


# The encoder announces each alpha indicator on standard error, "a_0 -> 1"
# first and "a_50000 -> 50001" last, before it numbers the weight indicators.
ON_ANNOUNCEMENT = signal_myself_on("""
class Announcements:
    def __init__(self, out, first_words):
        self.out, self.first_words = out, first_words
    def write(self, text):
        if self.first_words and text.startswith(self.first_words):
            self.first_words = None
            send_now()
        return self.out.write(text)
    def flush(self):
        self.out.flush()
sys.stderr = Announcements(sys.stderr, sys.argv.pop(1))
""")

# As the model's build begins: all of it is to come.
ON_BUILD = signal_myself_on("""
from plovarix import GurobiPlovarix
build = GurobiPlovarix._generate_model
def generate_model(cls, config):
    send_now()
    return build(config)
GurobiPlovarix._generate_model = classmethod(generate_model)
""")


def instance_size(scratch):
    """The size of the instance file in the run's directory, 0 before it
    exists and once it is removed."""
    for path in scratch.glob("*/*.opb"):
        try:
            return path.stat().st_size
        except FileNotFoundError:
            pass
    return 0


@pytest.fixture
def stderr_file(tmp_path):
    """Standard error of a child to a file: the encoder's lines would fill
    a pipe that nobody reads while the test waits."""
    with open(tmp_path / "stderr.txt", "w+") as f:
        yield f


def assert_ordinary_end(child, stderr_file, scratch, signalled=None):
    """The run ends with 143 after the caller's `except` and `finally`,
    within about a second of the signal, its directory removed."""
    out, _ = child.communicate(timeout=60)
    stderr_file.seek(0)
    assert report(stderr_file.read()) == []
    marks = dict(line.rsplit(" ", 1) for line in out.splitlines() if " at " in line)
    signalled = signalled or float(marks["signalled at"])
    assert child.returncode == 143
    assert "except SystemExit 143" in out.splitlines()
    assert float(marks["finally at"]) - signalled < 1
    assert list(scratch.iterdir()) == []


class TestPbRun:
    @pytest.mark.parametrize("first_words", ["a_0 ", "a_50000 "],
                             ids=["announcing the alpha indicators", "numbering the weight indicators"])
    def test_a_signal_during_the_encoding(self, first_words, start_python, stderr_file, scratch):
        child = start_python(caller(ON_ANNOUNCEMENT), first_words, *LARGE_PB, stderr=stderr_file)
        assert_ordinary_end(child, stderr_file, scratch)

    # One megabyte in, the encoder writes the lines of the weights; a
    # hundred in, the bounds of the interpretations.
    @pytest.mark.parametrize("megabytes", [1, 100])
    def test_a_signal_during_the_instance_write(self, megabytes, start_python, stderr_file, scratch):
        child = start_python(caller(), *LARGE_PB, stderr=stderr_file)
        wait_for(lambda: instance_size(scratch) >= megabytes * 10**6 or child.poll() is not None)
        signalled = time.monotonic()
        child.send_signal(signal.SIGTERM)
        assert_ordinary_end(child, stderr_file, scratch, signalled)


def test_an_interrupt_while_a_long_answer_is_decoded(python_child):
    # A million variables in the answer, none selected: most of a second of
    # decoding, interrupted by an alarm a tenth of a second in.
    result = python_child("""
        import signal, time
        from plovarix import Clause, PbPlovarix
        numbers = range(1, 1_000_001)
        reverse_vars_map = dict(zip(map("x{}".format, numbers), map("w_0_{}".format, numbers)))
        sol = dict.fromkeys(reverse_vars_map, False)
        def alarm(number, frame):
            raise KeyboardInterrupt
        signal.signal(signal.SIGALRM, alarm)
        due = time.monotonic() + 0.1
        signal.setitimer(signal.ITIMER_REAL, 0.1)
        try:
            PbPlovarix._interpret_solution(Clause([1]), [Clause([1])], 1, reverse_vars_map, sol)
            print("decoded %.3f s after the alarm was due" % (time.monotonic() - due))
        except KeyboardInterrupt:
            print("interrupted %.3f s after the alarm" % (time.monotonic() - due))
    """, timeout=60)
    words = result.stdout.split()
    assert words[0] == "interrupted", result.stdout + result.stderr
    assert float(words[1]) < 0.1


@pytest.mark.usefixtures("gurobi_solves")
def test_a_signal_while_the_mip_model_is_built(start_python, stderr_file, scratch):
    child = start_python(caller(ON_BUILD), *LARGE_MODEL, stderr=stderr_file)
    assert_ordinary_end(child, stderr_file, scratch)
