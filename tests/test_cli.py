import json
import os
import signal
import subprocess
import sys
import time
import types

import pytest

import plovarix
from plovarix.cli import create_refinements, main, parse_args

from conftest import CLASP, PB, QUESTION, lines


def run_cli(*words, cwd=None):
    """The command line as a user runs it."""
    return subprocess.run([sys.executable, "-m", "plovarix.cli", *words],
                          capture_output=True, text=True, cwd=cwd)


class TestUsage:
    @pytest.mark.parametrize("words", [
        [],
        ["sat-to-max2sat", "-b", "1", "-ub", "10"],
        ["sat-to-max2sat", "-k", "three", "-b", "1", "-ub", "10"],
        ["sat-to-max2sat", "-k", "3", "-b", "1", "-ub", "ten"],
        QUESTION + ["--compiler", "Gurobi"],
        QUESTION + ["--compiler", ""],
        QUESTION + ["--compiler"],
        QUESTION + ["--unknown"],
        ["-k", "3", "sat-to-max2sat", "-b", "1", "-ub", "10"],
        ["max2sat"],
    ])
    def test_usage_errors(self, words):
        result = run_cli(*words)
        assert result.returncode == 2
        assert result.stdout == ""
        assert result.stderr.startswith("usage: ")
        assert [line for line in result.stderr.splitlines() if "error:" in line][0]

    @pytest.mark.parametrize("k", ["0", "-1"])
    def test_a_clause_without_literals(self, k):
        # As the sub-command's other usage errors: its usage, its name.
        result = run_cli("sat-to-max2sat", "-k", k, "-b", "1", "-ub", "10")
        assert (result.returncode, result.stdout) == (2, "")
        python = os.path.basename(sys.executable)
        assert result.stderr.startswith(f"usage: {python} -m plovarix.cli sat-to-max2sat [-h] ")
        assert result.stderr.splitlines()[-1] == (f"{python} -m plovarix.cli sat-to-max2sat: error: "
                                                  "argument -k/--input-clause-size: the clause needs at least one literal")

    def test_help(self):
        top = run_cli("-h")
        assert top.returncode == 0 and "Gadgets to build" in top.stdout and "sat-to-max2sat" in top.stdout
        sub = run_cli("sat-to-max2sat", "--help")
        assert sub.returncode == 0
        for text in ("gurobi plovarix options", "pb plovarix options", "--alpha_lb", "-ub ALPHA_UB",
                     "--solver-args", "-rc, --refinement-constraints"):
            assert text in sub.stdout

    def test_program_name_is_the_command_that_started_it(self, python_child):
        python = os.path.basename(sys.executable)
        assert run_cli("-h").stdout.startswith(f"usage: {python} -m plovarix.cli ")
        script = python_child("""
            import sys
            from plovarix.cli import main
            sys.argv[0] = "/usr/local/bin/plovarix"
            main()
        """, "-h")
        assert script.stdout.startswith("usage: plovarix ")


class TestOptions:
    def test_defaults(self):
        options = parse_args(QUESTION)
        assert (options.alpha_lb, options.alpha_ub, options.seed) == (0.0, 10.0, None)
        assert options.compiler is plovarix.GurobiPlovarix
        assert not options.integer_weights and not options.refinement_constraints
        assert options.compiler_params == {
            "gurobi_threads": 1, "gurobi_parameters": None, "gurobi_output_flag": 1}

    def test_words_and_forms(self):
        options = parse_args(["sat-to-max2sat", "-k=2", "--max=0", "--alpha_ub", "-1.5", "-lb", "-3",
                              "-iw", "-gt", "2", "-s", "4", "-s", "5"])
        assert (options.input_clause_size, options.max_auxs, options.alpha_ub, options.alpha_lb) == (2, 0, -1.5, -3.0)
        assert options.integer_weights and options.seed == 5
        assert options.compiler_params["gurobi_threads"] == 2

    def test_pb_solver_from_path_and_arguments(self):
        options = parse_args(QUESTION + ["--compiler", "pb", "--solver-path", "./solver", "--solver-args", "a", "b=1"])
        solver = options.compiler_params["pb_solver"]
        assert options.compiler is plovarix.PbPlovarix
        assert (str(solver.path), solver.args) == ("./solver", ["--a", "--b=1"])
        assert parse_args(QUESTION + ["--compiler", "pb", "--solver-path", "s", "--solver-args"]) \
            .compiler_params["pb_solver"].args == []
        assert parse_args(QUESTION + ["--compiler", "pb"]).compiler_params == {"pb_solver": None}

    def test_configuration_file(self, tmp_path):
        config = tmp_path / "gurobi.json"
        config.write_text(json.dumps({"Threads": 1, "MIPGap": 0.0}))
        options = parse_args(QUESTION + ["--config", str(config)])
        assert options.compiler_params["gurobi_parameters"] == {"Threads": 1, "MIPGap": 0.0}
        assert parse_args(QUESTION + ["--config", ""]).compiler_params["gurobi_parameters"] is None
        missing = str(tmp_path / "missing.json")
        with pytest.raises(FileNotFoundError):
            parse_args(QUESTION + ["--config", missing])
        assert "gurobi_parameters" not in parse_args(QUESTION + ["--compiler", "pb", "--config", missing]).compiler_params
        config.write_text("{not json")
        with pytest.raises(json.JSONDecodeError):
            parse_args(QUESTION + ["--config", str(config)])


class TestRefinements:
    @staticmethod
    def options(k, b, refine=True):
        return types.SimpleNamespace(refinement_constraints=refine, input_clause_size=k, max_auxs=b)

    @pytest.mark.parametrize("k, b, count", [(1, 0, 1), (1, 1, 26), (2, 1, 75), (3, 1, 148), (0, 0, 0)])
    def test_counts(self, k, b, count, capsys):
        restrictions = create_refinements(self.options(k, b))
        assert len(restrictions) == count
        assert capsys.readouterr().out == f"Num added cuts: {count}\n"
        assert len({r.constraints for r in restrictions}) == count

    def test_none_without_the_option(self, capsys):
        assert create_refinements(self.options(3, 1, refine=False)) == []
        assert capsys.readouterr().out == ""

    def test_order_and_bounds(self, capsys):
        restrictions = create_refinements(self.options(1, 1))
        sets = [[sorted(c.relation) for c in r.constraints] for r in restrictions]
        assert sets[:7] == [
            [[1], [-1]], [[1, 2], [-1, 2]], [[1], [2], [-2, -1]], [[1], [2], [-1, 2]],
            [[1], [-1, 2], [-2, 1]], [[1], [1, 2], [-2, -1]], [[-2, 1], [-2, -1]]]
        assert sets[15] == [[2], [-2]]
        assert all(r.k == len(r.constraints) - 1 for r in restrictions)
        assert type(restrictions[0]) is plovarix.AtMostStructureConstraint


def check_road(out):
    """The check table, the two verdicts and the gadget, in this order."""
    header = out.index("#Assigment #Min-Loss #Max-Gain #SAT/UNSAT")
    valid = out.index("Is valid gadget? True")
    assert out[valid + 1] == "Is strict gadget? True"
    assert valid - header - 1 == 2 ** 4
    assert out[valid + 2] == "Input: 1 2 3" and out[valid + 3] == "Gadget:"
    assert out[-1].startswith("Beta ") and out[-2].startswith("Sat_gadget_bounds: ")
    return out[-2]


class TestRuns:
    @pytest.mark.usefixtures("gurobi_solves")
    def test_the_mip_back_end(self, tmp_path):
        config = tmp_path / "gurobi.json"
        config.write_text('{"Threads": 1}')
        result = run_cli(*QUESTION, "--gurobi-output-flag", "0", "--config", str(config))
        assert result.returncode == 0, result.stderr
        out = lines(result)
        assert out[:2] == ["Executing with config:", "Threads: 1"]
        assert check_road(out) == "Sat_gadget_bounds: (2.5, 3.5)"

    @pytest.mark.usefixtures("gurobi_solves")
    def test_no_gadget_is_no_error(self):
        result = run_cli("sat-to-max2sat", "-k", "3", "-b", "0", "-ub", "10", "--gurobi-output-flag", "0")
        assert result.returncode == 0, result.stderr
        assert lines(result) == ["Gadget NOT FOUND"]

    def test_the_pb_back_end_with_a_real_solver(self):
        result = run_cli(*QUESTION, *PB, "--solver-path", str(CLASP))
        assert result.returncode == 0, result.stderr
        out = lines(result)
        assert out[0].startswith("Selected ") and out[0].endswith(" of 32")
        assert check_road(out) == "Sat_gadget_bounds: (3, 4)"
        assert result.stderr.splitlines()[0] == "a_0 -> 1"

    def test_solver_words_and_a_rejected_answer(self, tmp_path):
        record = tmp_path / "argv.json"
        solver = tmp_path / "solver"
        solver.write_text(f"#!{sys.executable}\n"
                          "import json, sys\n"
                          f"json.dump(sys.argv[1:], open({str(record)!r}, 'w'))\n"
                          "print('s UNSATISFIABLE')\n")
        solver.chmod(0o755)
        result = run_cli(*QUESTION, *PB, "--solver-path", "./solver", "--solver-args", "a", "b=1", cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        assert lines(result) == ["PB solver: instance not solved correctly"]
        words = json.loads(record.read_text())
        assert words[0].endswith("formula.opb") and words[1:] == ["--a", "--b=1"]

    @pytest.mark.usefixtures("gurobi_solves")
    def test_an_alpha_ub_the_mip_back_end_cannot_serve(self):
        result = run_cli(*QUESTION[:-1], "100000", "--gurobi-output-flag", "0")
        assert result.returncode == 1 and "Is valid gadget?" not in result.stdout
        assert result.stderr.splitlines()[-1].startswith(
            "ValueError: alpha_ub 100000.0 is too large for the integrality tolerance IntFeasTol 1e-05")

    @pytest.mark.parametrize("words, stdout, error", [
        (QUESTION + ["--compiler", "pb", "--solver-path", "clasp"], [],
         "ValueError: Float weights not supported for a PbGenerator"),
        (QUESTION + PB, [], "Exception: Missing pb solver"),
        (QUESTION + ["--config", "missing.json"], [], "FileNotFoundError"),
        (["sat-to-max2sat", "-k", "1", "-b", "0", "-ub", "1", "-rc"] + PB, ["Num added cuts: 1"],
         "ValueError: Output restrictions not supported yet"),
        (["sat-to-max2sat", "-k", "1", "-b", "1", "-ub", "1", "-rc"] + PB, ["Num added cuts: 26"], None),
        (["sat-to-max2sat", "-k", "2", "-b", "1", "-ub", "1", "-rc"] + PB, ["Num added cuts: 75"], None),
        (QUESTION + ["-rc"] + PB, ["Num added cuts: 148"], None),
    ])
    def test_errors_end_the_process_with_status_1(self, words, stdout, error, tmp_path):
        result = run_cli(*words, cwd=tmp_path)
        assert result.returncode == 1
        assert lines(result) == stdout
        assert result.stderr.startswith("Traceback")
        assert (error or "Output restrictions not supported yet") in result.stderr.splitlines()[-1]
