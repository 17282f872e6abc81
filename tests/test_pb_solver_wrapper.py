import json
import shlex
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from plovarix.compilers.pb import PbSolverWrapper

from conftest import INTERRUPTIBLE, ended, shell_solver, wait_for, written_pid


def python_program(code):
    """A solver path: the interpreter running `code`, as one quoted text."""
    return shlex.join([sys.executable, "-c", code])


# Answers with the words it was given after the program as its status.
ARGUMENTS_AS_STATUS = python_program("import json, sys; print('s ' + json.dumps(sys.argv[1:]))")
# Prints its first extra argument, which comes after the file name.
PRINTS_ARGUMENT = python_program("import sys; sys.stdout.write(sys.argv[2])")


def words_given(path, filename, args=()):
    status, _, _ = PbSolverWrapper(path, list(args)).solve(filename)
    return json.loads(status)


class TestCommand:
    def test_path_words_then_the_file_then_the_extra_arguments(self):
        assert words_given(ARGUMENTS_AS_STATUS + " --verbose", "f.opb", ["--a", "--b"]) == [
            "--verbose", "f.opb", "--a", "--b"]

    @pytest.mark.parametrize("filename", ["my file.opb", "it's.opb", '"quoted" \\x.opb', "--flag"])
    def test_the_file_name_is_one_word(self, filename):
        assert words_given(ARGUMENTS_AS_STATUS, filename) == [filename]

    def test_an_extra_argument_with_a_blank_stays_one_word(self):
        assert words_given(ARGUMENTS_AS_STATUS, "f.opb", ["a b"]) == ["f.opb", "a b"]

    def test_a_path_with_a_quoted_blank_names_one_program(self, tmp_path):
        directory = tmp_path / "solver dir"
        directory.mkdir()
        program = directory / "solver"
        program.write_text("#!/bin/sh\necho \"s $#\"\n")
        program.chmod(0o755)
        assert PbSolverWrapper(f"'{program}'", []).solve("f.opb") == ("1", None, None)
        with pytest.raises(FileNotFoundError):
            PbSolverWrapper(str(program), []).solve("f.opb")

    def test_a_path_object_as_path_and_file(self, tmp_path):
        program = tmp_path / "solver"
        program.write_text("#!/bin/sh\necho \"s $1\"\n")
        program.chmod(0o755)
        assert PbSolverWrapper(program, []).solve(tmp_path / "f.opb")[0] == str(tmp_path / "f.opb")

    @pytest.mark.parametrize("path, error", [
        (None, FileNotFoundError),
        ("", FileNotFoundError),
        ("  ", FileNotFoundError),
        ("'solver", ValueError),
        ("solver\\", ValueError),
        ("no-such-pb-solver-program", FileNotFoundError),
    ])
    def test_paths_that_name_no_program(self, path, error, tmp_path):
        instance = tmp_path / "f.opb"
        instance.write_text("")
        with pytest.raises(error):
            PbSolverWrapper(path, []).solve(instance)

    def test_the_wrapper_keeps_its_fields(self):
        wrapper = PbSolverWrapper("clasp", ["--a"])
        assert (wrapper.path, wrapper.args) == ("clasp", ["--a"])
        assert PbSolverWrapper.__doc__ == \
            "Wraps a PseudoBoolean solver that follows the PB competition input and output formats."


@pytest.mark.parametrize("output, result", [
    ("", (None, None, None)),
    ("c solving\ns UNSATISFIABLE\n", ("UNSATISFIABLE", None, None)),
    ("o 12\no 9\no 7\n", (None, 7, None)),
    ("o -3\n", (None, -3, None)),
    ("o  +5 \n", (None, 5, None)),
    ("o \u00a012\u00a0\n", (None, 12, None)),
    ("o 123456789012345678901234567890\n", (None, 123456789012345678901234567890, None)),
    ("v x1 -x2\nv x3\n", (None, None, {"x1": True, "x2": False, "x3": True})),
    ("v -x1\nv x1\n", (None, None, {"x1": True})),
    ("v x1  -x2\n", (None, None, {"x1": True, "x2": False})),
    ("v x--1\n", (None, None, {"x1": True})),
    ("c\ns\ns SATISFIABLE\nv\n", ("SATISFIABLE", None, None)),
    ("s OPTIMUM FOUND\r\no 1\r\nv x1\r\n", ("OPTIMUM FOUND", 1, {"x1": True})),
    ("  \ts SATISFIABLE\n", ("SATISFIABLE", None, None)),
    ("S SATISFIABLE\ns\tSATISFIABLE\n", (None, None, None)),
    ("s  SATISFIABLE\n", (" SATISFIABLE", None, None)),
    ("s A\x1cs B\u2028o 4", ("B", 4, None)),
    ("s UNKNOWN\ns SATISFIABLE\n", ("SATISFIABLE", None, None)),
])
def test_answers(output, result):
    assert PbSolverWrapper(PRINTS_ARGUMENT, [output]).solve("f.opb") == result


@pytest.mark.parametrize("space", [chr(c) for c in range(0x110000) if chr(c).isspace()],
                         ids=lambda space: f"U+{ord(space):04X}")
def test_lines_break_and_are_trimmed_as_the_interpreter_does_it(space):
    # Two status lines when `space` breaks lines, else one.
    output = f"{space}s A{space}B{space}{space}s C{space}D{space}{space}"
    status = [line.strip() for line in output.splitlines() if line.strip().startswith("s ")][-1][2:]
    assert PbSolverWrapper(PRINTS_ARGUMENT, [output]).solve("f.opb") == (status, None, None)


@pytest.mark.parametrize("output", ["o 12abc\n", "o 1_000\n", "o ٣\n", "o +\n"])
def test_an_objective_value_that_is_no_decimal_integer_is_refused(output):
    with pytest.raises(ValueError):
        PbSolverWrapper(PRINTS_ARGUMENT, [output]).solve("f.opb")


def test_output_that_is_no_utf8_is_refused():
    with pytest.raises(UnicodeDecodeError):
        PbSolverWrapper(python_program("import sys; sys.stdout.buffer.write(b's \\xff')"), []).solve("f.opb")


def test_a_failing_solver_is_a_child_process_error():
    program = python_program("import sys; print('s SATISFIABLE'); sys.stderr.write('broken'); sys.exit(3)")
    wrapper = PbSolverWrapper(program, ["--x"])
    with pytest.raises(subprocess.CalledProcessError) as caught:
        wrapper.solve("f.opb")
    error = caught.value
    assert error.returncode == 3
    assert error.cmd == [sys.executable, "-c", shlex.split(program)[2], "f.opb", "--x"]
    assert (error.output, error.stderr) == (b"s SATISFIABLE\n", b"broken")


def test_the_solver_leads_a_session_of_its_own_and_reads_nothing_of_the_callers():
    program = python_program("import json, os; print('s ' + json.dumps("
                             "[os.getsid(0) == os.getpid(), os.path.samestat(os.fstat(0), os.stat(os.devnull))]))")
    status, _, _ = PbSolverWrapper(program, []).solve("f.opb")
    assert json.loads(status) == [True, True]


def test_both_outputs_are_drained_together():
    program = python_program(
        "import sys; sys.stderr.write('e' * 2**21); sys.stdout.write('s SATISFIABLE\\n' * 2**16)")
    assert PbSolverWrapper(program, []).solve("f.opb")[0] == "SATISFIABLE"


@pytest.mark.parametrize("body, status", [
    pytest.param('sleep 30 & echo $! > child.pid\necho "s SATISFIABLE"', 0, id="a child that keeps the pipes open"),
    pytest.param('(sleep 30 </dev/null >/dev/null 2>&1 & echo $! > child.pid)\necho "s SATISFIABLE"', 0,
                 id="a detached child"),
    pytest.param('sleep 30 & echo $! > child.pid\necho "s SATISFIABLE"\nexit 3', 3, id="a failing solver's child"),
])
def test_what_the_solver_started_ends_with_it(body, status, tmp_path):
    solver = shell_solver(tmp_path, body)
    start = time.monotonic()
    try:
        assert solver.solve("f.opb") == ("SATISFIABLE", None, None)
    except subprocess.CalledProcessError as error:
        assert (error.returncode, error.output) == (status, b"s SATISFIABLE\n")
    else:
        assert status == 0
    assert time.monotonic() - start < 5
    assert ended(written_pid(tmp_path / "child.pid"))


def test_an_interrupt_while_the_solver_is_started_leaves_it_not_running(tmp_path):
    # The solver runs, and Popen knows it but has not yet handed it over.
    solver = shell_solver(tmp_path, "echo $$ > solver.pid\nsleep 60")
    started = tmp_path / "started"
    code = INTERRUPTIBLE + textwrap.dedent(f"""
        import subprocess, time
        start = subprocess.Popen._execute_child
        def slowly(self, *args, **kwargs):
            start(self, *args, **kwargs)
            open({str(started)!r}, "w").close()
            time.sleep(60)
        subprocess.Popen._execute_child = slowly
        from plovarix.compilers.pb import PbSolverWrapper
        PbSolverWrapper({solver.path!r}, []).solve("f.opb")
    """)
    child = subprocess.Popen([sys.executable, "-c", code], stderr=subprocess.PIPE, text=True)
    pid_file = tmp_path / "solver.pid"
    wait_for(lambda: started.exists() and written_pid(pid_file))
    child.send_signal(signal.SIGINT)
    _, err = child.communicate(timeout=30)
    assert err.rstrip().endswith("KeyboardInterrupt")
    assert ended(written_pid(pid_file))
