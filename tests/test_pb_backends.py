import contextlib
import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import time
import warnings

import pytest

from plovarix import Clause, Constraint, PbPlovarix
from plovarix.compilers.pb import PbDecisionPlovarix, PbSolverWrapper
from plovarix.gadgets import WeightedConstraint

from conftest import CLASP, INTERRUPTIBLE, ended, running, shell_solver, wait_for, wrapped, written_pid

BACKENDS = [PbPlovarix, PbDecisionPlovarix]
# The question of the worked examples: the clause of the literal 1, the
# clauses of one literal as the family, no auxiliary variable.
ONE_LITERAL = dict(in_constr=Clause([1]), out_constr_family=[(Clause, 1)], max_auxs=0)


def generate(backend, solver, **settings):
    arguments = {**ONE_LITERAL, "float_weights": False, "alpha_ub": 1, "pb_solver": solver, **settings}
    return backend.generate(**arguments)


def answer(status=None, objective=None, values=None):
    lines = [f"s {status}"] if status else []
    lines += [f"o {objective}"] if objective is not None else []
    lines += [f"v {values}"] if values is not None else []
    return {"stdout": "\n".join(["c scripted"] + lines) + "\n"}


# The optimum of the worked example: alpha 1, the clause 1 with weight 1.
OPTIMUM = answer("OPTIMUM FOUND", 1, "-x1 x2 x3 -x4 -x5 x6 -x7 -x8")
UNSATISFIABLE = answer("UNSATISFIABLE")
FAILURE = {"stdout": "s UNKNOWN\n", "status": 1}


def weighted(gadget):
    return [(w.weight, w.constraint) for w in gadget.out_constrs]


@pytest.mark.parametrize("backend", BACKENDS)
class TestRefusals:
    def test_the_default_settings_ask_for_real_weights(self, backend, scratch):
        with pytest.raises(ValueError, match="^Float weights not supported for a PbGenerator$"):
            backend.generate(Clause([1]), [(Clause, 1)])
        assert list(scratch.iterdir()) == []

    def test_invalid_settings_come_before_the_seed_warning(self, backend):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with pytest.raises(ValueError, match="Only strict_gadget"):
                generate(backend, None, seed=1, strict_gadget=False)

    @pytest.mark.parametrize("solver", [None, 0, ""])
    def test_a_seed_warns_before_a_missing_solver_is_refused(self, backend, solver, scratch):
        with pytest.warns(UserWarning, match="^Seed is not yet supported$"):
            with pytest.raises(Exception, match="^Missing pb solver$") as caught:
                generate(backend, solver, seed=0)
        assert type(caught.value) is Exception
        assert list(scratch.iterdir()) == []

    # Refused before any candidate is made, or the solver runs: its
    # interpretations alone make more than 2^31 - 1 variables.
    def test_a_question_of_62_variables(self, backend, recorded_clause, fake_solver, scratch):
        size = {PbPlovarix: "4611686018427387915 variables and 11529215046068469761 constraints",
                PbDecisionPlovarix: "4611686018427387904 variables and 11529215046068469760 constraints"}
        with pytest.raises(OverflowError, match=f"^the instance would have at least {size[backend]}; "
                                                "a PB solver takes at most 2147483647 of each$"):
            backend.generate(Clause(list(range(1, 62))), [(recorded_clause, 2), (recorded_clause, 1)], max_auxs=1,
                             alpha_ub=10, float_weights=False, pb_solver=fake_solver.answering(OPTIMUM))
        assert (recorded_clause.generated, fake_solver.calls(), list(scratch.iterdir())) == ([], [], [])

    def test_an_error_without_a_value_reaches_the_caller_as_itself(self, backend, fake_solver, scratch):
        # The abstract kind's generation raises NotImplementedError with no
        # message, while the instance file is open.
        with pytest.raises(NotImplementedError):
            generate(backend, fake_solver.answering(), out_constr_family=[(Constraint, 1)])
        assert list(scratch.iterdir()) == []

    @pytest.mark.parametrize("solver_kind", ["sleeping", "sleeping, through a script", "printing a long answer"])
    def test_an_interrupted_solver_is_killed_and_nothing_is_left(self, backend, solver_kind, fake_solver,
                                                                  tmp_path):
        # The interruption reaches only the compiling interpreter, as `kill
        # -INT` or a supervisor sends it, and never the solver.
        scratch = tmp_path / "scratch"
        scratch.mkdir()
        if solver_kind == "printing a long answer":
            # Accepted once read, it would give a gadget and print "Selected".
            status = "OPTIMUM FOUND" if backend is PbPlovarix else "SATISFIABLE"
            solver = shell_solver(tmp_path, f'echo $$ > solver.pid\necho "s {status}"\necho "o 1"\n'
                                            'yes "v x1 -x2 x3" | head -c 30000000\necho')
            pid_file = tmp_path / "solver.pid"

            def solver_pid():
                return written_pid(pid_file)

            def ready():
                return solver_pid() and not running(solver_pid())
            settle = 0.1  # after the solver's end: its answer has been read and is being parsed
        else:
            solver = fake_solver.answering({"sleep": 60})
            if solver_kind == "sleeping, through a script":
                solver = wrapped(solver, tmp_path)
            ready, solver_pid = fake_solver.calls, lambda: fake_solver.calls()[0]["pid"]
            settle = 0.2  # for Popen, which has started the solver, to hand it over
        code = INTERRUPTIBLE + textwrap.dedent(f"""
            import os
            from plovarix import Clause
            from plovarix.compilers.pb import {backend.__name__} as backend, PbSolverWrapper
            solver = PbSolverWrapper({solver.path!r}, {solver.args!r})
            try:
                backend.generate(Clause([1]), [(Clause, 1)], max_auxs=0, pb_solver=solver,
                                 float_weights=False, alpha_ub=1)
            finally:
                print(os.listdir({str(scratch)!r}))
        """)
        child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 text=True, env={**os.environ, "TMPDIR": str(scratch)})
        wait_for(ready)
        time.sleep(settle)
        start = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=30)
        assert time.monotonic() - start < 5
        assert out.splitlines() == ["[]"], err
        assert err.rstrip().endswith("KeyboardInterrupt")
        assert ended(solver_pid())


class TestOptimisingBackEnd:
    def test_an_optimum_becomes_the_gadget(self, fake_solver, scratch, capsys):
        gadget = generate(PbPlovarix, fake_solver.answering(OPTIMUM))
        assert weighted(gadget) == [(1, Clause([1]))]
        assert gadget.bounds == (0, 1) and gadget.beta == 1
        assert capsys.readouterr().out == "Selected 1 of 2\n"
        [call] = fake_solver.calls()
        assert call["siblings"] == ["formula.opb"]
        assert call["instance"].endswith("* C7\n-1 x7 >= 0;\n-1 x8 >= 0;\n")
        assert list(scratch.iterdir()) == []

    def test_the_in_constr_is_the_callers(self, fake_solver):
        in_constr = Clause([1])
        gadget = generate(PbPlovarix, fake_solver.answering(OPTIMUM), in_constr=in_constr)
        assert gadget.in_constr is in_constr

    @pytest.mark.parametrize("reply", [
        answer("SATISFIABLE", 1, "x2 x3 x6"),
        answer("OPTIMUM FOUND", None, "x2 x3 x6"),
        answer("OPTIMUM FOUND", 1),
        answer(" OPTIMUM FOUND", 1, "x2 x3 x6"),
        answer(None, 1, "x2 x3 x6"),
    ])
    def test_other_answers_are_rejected(self, reply, fake_solver, scratch, capsys):
        assert generate(PbPlovarix, fake_solver.answering(reply)) is None
        assert capsys.readouterr().out == "PB solver: instance not solved correctly\n"
        assert list(scratch.iterdir()) == []

    def test_an_optimum_of_0_without_selected_candidates(self, fake_solver, capsys):
        gadget = generate(PbPlovarix, fake_solver.answering(answer("OPTIMUM FOUND", 0, "x1 x3 x5")))
        assert (gadget.out_constrs, gadget.bounds, gadget.beta) == ([], (-1, 0), 0)
        assert capsys.readouterr().out == "Selected 0 of 2\n"

    def test_an_unknown_variable_in_the_answer(self, fake_solver, capsys):
        with pytest.raises(KeyError, match="x99"):
            generate(PbPlovarix, fake_solver.answering(answer("OPTIMUM FOUND", 1, "x2 x99")))
        assert capsys.readouterr().out == ""

    def test_an_answer_for_a_declared_variable_the_instance_leaves_unused(self, capsys):
        # Three variables declared, x2 never used.
        reverse_vars_map = {"x1": "w_0_1", "x3": "a_1", "x4": "ns_{}_{}"}
        gadget = PbPlovarix._interpret_solution(Clause([1]), [Clause([1])], 1, reverse_vars_map,
                                                {"x1": True, "x2": True, "x3": True})
        assert weighted(gadget) == [(1, Clause([1]))]
        with pytest.raises(KeyError, match="x5"):
            PbPlovarix._interpret_solution(Clause([1]), [Clause([1])], 1, reverse_vars_map, {"x5": True})
        capsys.readouterr()

    def test_a_failing_solver_leaves_no_temporary_directory(self, fake_solver, scratch):
        with pytest.raises(subprocess.CalledProcessError) as caught:
            generate(PbPlovarix, fake_solver.answering(FAILURE))
        assert caught.value.returncode == 1 and caught.value.output == b"s UNKNOWN\n"
        assert list(scratch.iterdir()) == []

    @pytest.mark.parametrize("as_path", [str, pathlib.Path])
    @pytest.mark.parametrize("reply, error", [(OPTIMUM, None), (FAILURE, subprocess.CalledProcessError)])
    def test_a_named_file_is_rewritten_and_kept(self, as_path, reply, error, fake_solver, scratch, tmp_path):
        named = tmp_path / "my instance.opb"
        named.write_text("old content that is longer than the instance\n" * 100)
        with pytest.raises(error) if error else contextlib.nullcontext():
            generate(PbPlovarix, fake_solver.answering(reply), opb_dst_file=as_path(named))
        assert named.read_text() == fake_solver.calls()[0]["instance"]
        assert named.read_text().startswith("* #variable= 8 #constraint= 9\n")
        assert list(scratch.iterdir()) == []

    def test_a_named_file_is_not_touched_before_a_solver_is_given(self, tmp_path):
        named = tmp_path / "f.opb"
        with pytest.raises(Exception, match="Missing pb solver"):
            generate(PbPlovarix, None, opb_dst_file=named)
        assert not named.exists()

    def test_an_empty_file_name_is_no_request_for_a_temporary_file(self, fake_solver, scratch, tmp_path,
                                                                    monkeypatch):
        monkeypatch.chdir(tmp_path)
        with pytest.raises(IsADirectoryError):
            generate(PbPlovarix, fake_solver.answering(OPTIMUM), opb_dst_file="")
        assert list(scratch.iterdir()) == []

    @pytest.mark.parametrize("alpha_ub, message", [
        (1000001, "^alpha_ub 1000001 is above 1000000, "),
        (9223372036854775807, "^alpha_ub 9223372036854775807 is above 1000000, "),
        (10**30, f"^alpha_ub {10**30} is above 1000000, "),
        (-1, "^alpha_ub -1 is below 0: alpha takes a value from 0 to alpha_ub$"),
    ])
    def test_an_alpha_ub_the_encoding_cannot_serve_is_refused_first(self, alpha_ub, message, tmp_path):
        named = tmp_path / "f.opb"
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with pytest.raises(ValueError, match=message):
                generate(PbPlovarix, None, alpha_ub=alpha_ub, opb_dst_file=named, seed=1)
        assert not named.exists()


class TestDecisionBackEnd:
    def test_the_first_satisfiable_value_gives_the_gadget(self, fake_solver, scratch, capsys):
        solver = fake_solver.answering(UNSATISFIABLE, UNSATISFIABLE, answer("SATISFIABLE", None, "x1 x6"))
        gadget = generate(PbDecisionPlovarix, solver, alpha_ub=5)
        assert weighted(gadget) == [(2, Clause([1]))]
        assert gadget.bounds == (1, 2)
        assert capsys.readouterr().out == "Selected 1 of 2\n"
        calls = fake_solver.calls()
        assert [os.path.basename(c["argv"][0]) for c in calls] == ["formula_0.opb", "formula_1.opb", "formula_2.opb"]
        assert len({os.path.dirname(c["argv"][0]) for c in calls}) == 1
        # Each query's instance goes once its answer is read.
        assert [c["siblings"] for c in calls] == [["formula_0.opb"], ["formula_1.opb"], ["formula_2.opb"]]
        assert list(scratch.iterdir()) == []

    @pytest.mark.parametrize("first, queries, bounds", [
        (answer("SATISFIABLE", None, "x1 x2"), 1, (-1, 0)),
        (answer("SATISFIABLE", 7, "x1 x2"), 1, (-1, 0)),
        (answer("SATISFIABLE"), 2, (0, 1)),
        (answer("OPTIMUM FOUND", 0, "x1 x2"), 2, (0, 1)),
        (answer("UNKNOWN", None, "x1 x2"), 2, (0, 1)),
    ])
    def test_only_satisfiable_with_an_assignment_is_accepted(self, first, queries, bounds, fake_solver):
        gadget = generate(PbDecisionPlovarix, fake_solver.answering(first, answer("SATISFIABLE", None, "x1 x4")))
        assert len(fake_solver.calls()) == queries
        assert gadget.bounds == bounds

    @pytest.mark.parametrize("alpha_lb, alpha_ub, files", [
        (0.0, -1, []),
        (-2.7, 0, ["formula_0.opb"]),
        (-0.9, 3.0, ["formula_0.opb", "formula_1.opb", "formula_2.opb", "formula_3.opb"]),
    ])
    def test_the_values_queried(self, alpha_lb, alpha_ub, files, fake_solver, scratch, capsys):
        solver = fake_solver.answering(*[UNSATISFIABLE] * len(files))
        assert generate(PbDecisionPlovarix, solver, alpha_lb=alpha_lb, alpha_ub=alpha_ub) is None
        assert [os.path.basename(c["argv"][0]) for c in fake_solver.calls()] == files
        assert capsys.readouterr().out == ""
        assert list(scratch.iterdir()) == []

    def test_a_failing_query_ends_the_search(self, fake_solver, scratch):
        with pytest.raises(subprocess.CalledProcessError):
            generate(PbDecisionPlovarix, fake_solver.answering(UNSATISFIABLE, FAILURE, UNSATISFIABLE), alpha_ub=5)
        calls = fake_solver.calls()
        assert len(calls) == 2 and calls[1]["siblings"] == ["formula_1.opb"]
        assert list(scratch.iterdir()) == []

    @pytest.mark.parametrize("alpha_lb, error", [(float("nan"), ValueError), (float("-inf"), OverflowError)])
    def test_a_lower_bound_without_a_whole_value(self, alpha_lb, error, fake_solver, scratch):
        with pytest.raises(error):
            generate(PbDecisionPlovarix, fake_solver.answering(), alpha_lb=alpha_lb)
        assert fake_solver.calls() == [] and list(scratch.iterdir()) == []

    def test_the_search_stops_at_the_largest_alpha_the_encoding_serves(self, scratch):
        asked = []

        class Counting(PbDecisionPlovarix):
            @classmethod
            def _generate(cls, dst_file, pb_solver, config, alpha):
                asked.append(alpha)

        with pytest.raises(ValueError, match="^No gadget with alpha up to 1000000"):
            generate(Counting, object(), alpha_ub=9223372036854775807)
        assert asked == list(range(1000001))
        assert list(scratch.iterdir()) == []


def clasp():
    return PbSolverWrapper(str(CLASP), [])


def minisat():
    return PbSolverWrapper("minisat+", [])


THREE_LITERALS = dict(in_constr=Clause([1, 2, 3]), out_constr_family=[(Clause, 2), (Clause, 1)],
                      max_auxs=1, float_weights=False, alpha_ub=10)


@pytest.mark.parametrize("backend, solver", [(PbPlovarix, clasp), (PbDecisionPlovarix, clasp),
                                             (PbDecisionPlovarix, minisat)])
def test_an_input_that_lists_a_variable_twice(backend, solver, capsys):
    # clasp answers for every variable the header declares.
    question = {**THREE_LITERALS, "in_constr": Clause([1, -1, 2])}
    assert backend.generate(**question, pb_solver=solver()).show_assignment_values() == (True, True)
    capsys.readouterr()


def test_real_solvers_agree_on_the_three_literal_clause(capsys):
    question = THREE_LITERALS
    gadgets = [PbPlovarix.generate(**question, pb_solver=clasp()),
               PbDecisionPlovarix.generate(**question, pb_solver=minisat()),
               PbDecisionPlovarix.generate(**question, pb_solver=clasp())]
    for gadget in gadgets:
        assert gadget.show_assignment_values() == (True, True)
        assert all(type(w.weight) is int and w.weight >= 1 for w in gadget.out_constrs)
    assert {g.bounds for g in gadgets} == {(3, 4)}
    capsys.readouterr()


@pytest.mark.usefixtures("gurobi_solves")
def test_the_mip_back_end_finds_the_same_alpha_with_integer_weights(capsys):
    from plovarix import GurobiPlovarix
    pb = PbPlovarix.generate(**THREE_LITERALS, pb_solver=clasp())
    mip = GurobiPlovarix.generate(**THREE_LITERALS, decimal_precision=1, gurobi_output_flag=0)
    assert mip.bounds[1] == pb.bounds[1] == 4
    capsys.readouterr()
