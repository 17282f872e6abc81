import io
import re
import sys

import pytest

from plovarix import Clause, PbPlovarix
from plovarix.compilers.pb import PbDecisionPlovarix, _interpretations, _OpbStream


def config(backend=PbPlovarix, **fields):
    values = dict(in_constr=Clause([1]), out_constr_family=[(Clause, 1)], out_structure_constrs=None,
                  max_auxs=0, first_aux_var=None, minimize_alpha=True, strict_gadget=True, alpha_lb=0.0,
                  alpha_ub=1, alpha_gap=1.0, decimal_precision=5, float_weights=False, weights_lb=0.0,
                  weights_ub=9223372036854775807, expand_all=True, refine=False)
    values.update(fields)
    return backend._Config(**values)


def optimisation(conf):
    f = io.StringIO()
    vars_map, constrs = PbPlovarix._to_opb(f, conf)
    return f.getvalue(), vars_map, constrs


def decision(conf, alpha):
    f = io.StringIO()
    vars_map, constrs = PbDecisionPlovarix._to_opb(f, alpha, conf)
    return f.getvalue(), vars_map, constrs


OPTIMISATION_EXAMPLE = """\
* #variable= 8 #constraint= 9
min: +0 x1 +1 x2;
* 
* C1
+1 x1 +1 x2 = 1;
* 
* C2 for -1
+1 x3 +1 x4 = 1;
* C2 for 1
+1 x5 +1 x6 = 1;
* 
* C3 & C4
* {1: 0}
* - -1 : 1
* - 1 : 0
+0 x1 +1 x2 +0 x3 -1 x4 >= 1;
* {1: 1}
* - -1 : 0
* - 1 : 1
+0 x1 +1 x2 +0 x5 -1 x6 >= 0;
* 
* C5 & C6
+1000000 x7 +0 x1 -1 x2 +0 x3 +1 x4 >= -1;
+1000000 x8 +0 x1 -1 x2 +0 x5 +1 x6 >= 0;
* C7
-1 x7 >= 0;
-1 x8 >= 0;
"""

DECISION_EXAMPLE = """\
* #variable= 6 #constraint= 8
* 
* C2 for -1
+1 x1 +1 x2 = 1;
* C2 for 1
+1 x3 +1 x4 = 1;
* 
* C3 & C4
* {1: 0}
* - -1 : 1
* - 1 : 0
+0 x1 -1 x2 >= 0;
* {1: 1}
* - -1 : 0
* - 1 : 1
+0 x3 -1 x4 >= -1;
* 
* C5 & C6
+1000000 x5 +0 x1 +1 x2 >= 0;
+1000000 x6 +0 x3 +1 x4 >= 1;
* C7
-1 x5 >= 0;
-1 x6 >= 0;
"""


class TestWorkedExamples:
    def test_optimisation(self, capsys):
        conf = config()
        text, vars_map, constrs = optimisation(conf)
        assert text == OPTIMISATION_EXAMPLE
        assert capsys.readouterr().err == "a_0 -> 1\na_1 -> 2\n"
        assert list(vars_map.items()) == [
            ("a_0", 1), ("a_1", 2), ("w_0_0", 3), ("w_0_1", 4), ("w_1_0", 5), ("w_1_1", 6),
            ("ns_{1: 0}_{}", 7), ("ns_{1: 1}_{}", 8)]
        assert constrs == [Clause([-1]), Clause([1])]
        assert conf.first_aux_var == 2

    def test_decision(self, capsys):
        text, vars_map, constrs = decision(config(PbDecisionPlovarix), 1)
        assert text == DECISION_EXAMPLE
        assert capsys.readouterr().err == ""
        assert list(vars_map.items()) == [
            ("w_0_0", 1), ("w_0_1", 2), ("w_1_0", 3), ("w_1_1", 4), ("ns_{1: 0}_{}", 5), ("ns_{1: 1}_{}", 6)]
        assert constrs == [Clause([-1]), Clause([1])]

    def test_decision_with_an_auxiliary_variable(self):
        text, vars_map, constrs = decision(config(PbDecisionPlovarix, max_auxs=1), 1)
        assert [str(c) for c in constrs] == ["-1", "1", "-2", "2"]
        assert text.splitlines()[0] == "* #variable= 12 #constraint= 14"
        assert [name for name, number in vars_map.items() if number >= 9] == [
            "ns_{1: 0}_{2: 0}", "ns_{1: 0}_{2: 1}", "ns_{1: 1}_{2: 0}", "ns_{1: 1}_{2: 1}"]
        assert text.endswith("* C7\n-1 x9 -1 x10 >= -1;\n-1 x11 -1 x12 >= -1;\n")


def instance_lines(text):
    """The constraint lines of an instance, and its header's two counts."""
    lines = text.splitlines()
    nvars, nconstraints = map(int, re.fullmatch(r"\* #variable= (\d+) #constraint= (\d+)", lines[0]).groups())
    constraints = [line for line in lines[1:] if not line.startswith(("*", "min:"))]
    return constraints, nvars, nconstraints


@pytest.mark.parametrize("encode", [
    lambda conf: optimisation(conf),
    lambda conf: decision(conf, conf.alpha_ub),
], ids=["optimisation", "decision"])
@pytest.mark.parametrize("refine", [False, True])
# A variable listed twice gives fewer interpretations than positions.
@pytest.mark.parametrize("literals, candidates", [([1, -2, 3], 24 + 8), ([1, -1, 2], 24 + 8), ([1, 2, 3, -3], 40 + 10)])
def test_the_header_counts_the_variables_and_constraint_lines(encode, refine, literals, candidates):
    conf = config(in_constr=Clause(literals), out_constr_family=[(Clause, 2), (Clause, 1)],
                  max_auxs=1, alpha_ub=3, refine=refine)
    text, vars_map, constrs = encode(conf)
    constraints, nvars, nconstraints = instance_lines(text)
    assert len(constrs) == candidates
    assert nconstraints == len(constraints)
    assert nvars == len(vars_map) == sorted(vars_map.values())[-1]
    used = {int(n) for n in re.findall(r"x(\d+)", "\n".join(constraints))}
    assert used == set(vars_map.values())


def test_the_decision_header_of_the_three_literal_question():
    conf = config(PbDecisionPlovarix, in_constr=Clause([1, 2, 3]),
                  out_constr_family=[(Clause, 2), (Clause, 1)], max_auxs=1)
    assert decision(conf, 3)[0].startswith("* #variable= 144 #constraint=")


@pytest.mark.parametrize("encode, line, expected", [
    (lambda: optimisation(config(alpha_ub=0)), 1, "min: +0 x1;"),
    (lambda: decision(config(PbDecisionPlovarix), 0), 3, "+1 x1 = 1;"),
    (lambda: decision(config(PbDecisionPlovarix), 0), 11, "+0 x1 >= 1;"),
    (lambda: decision(config(PbDecisionPlovarix), -1), 3, " = 1;"),
    (lambda: decision(config(PbDecisionPlovarix, out_constr_family=[]), 1), 7, " >= -1;"),
])
def test_bound_edges(encode, line, expected):
    text, _, _ = encode()
    assert text.splitlines()[line] == expected


def test_a_line_of_megabytes_is_written_as_it_is_built(capsys):
    # The first bound line: the alpha indicators, then the weights of the
    # one candidate that the interpretation satisfies, alpha_ub + 1 of each.
    alpha_ub = 150000
    text, vars_map, _ = optimisation(config(alpha_ub=alpha_ub))
    lines = text.splitlines()
    line = lines[lines.index("* C3 & C4") + 4]

    def term(coefficient, name):
        return f"{'-' if coefficient < 0 else '+'}{abs(coefficient)} x{vars_map[name]}"
    expected = [term(k, f"a_{k}") for k in range(alpha_ub + 1)] + [term(-k, f"w_0_{k}") for k in range(alpha_ub + 1)]
    assert len(line) > 1 << 22
    assert line == " ".join(expected) + " >= 1;"
    capsys.readouterr()


def test_a_negative_alpha_ub_is_refused_before_anything_is_written():
    out = io.StringIO()
    with pytest.raises(ValueError, match="^alpha_ub -1 is below 0"):
        PbPlovarix._to_opb(out, config(alpha_ub=-1))
    assert out.getvalue() == ""


def test_weights_range_up_to_alpha_ub_whatever_weights_ub_holds():
    text, vars_map, _ = optimisation(config(alpha_ub=10, weights_ub=3))
    assert text.splitlines()[7] == " ".join(f"+1 x{n}" for n in range(12, 23)) + " = 1;"


class TestAuxiliaryVariables:
    def test_first_aux_var_is_completed_in_the_record(self):
        conf = config(PbDecisionPlovarix, in_constr=Clause([1, 2, 3]), max_auxs=2)
        _, _, constrs = decision(conf, 1)
        assert conf.first_aux_var == 4
        assert sorted({abs(lit) for c in constrs for lit in c.relation}) == [1, 2, 3, 4, 5]

    def test_a_given_first_aux_var_of_0_stays(self):
        conf = config(first_aux_var=0)
        optimisation(conf)
        assert conf.first_aux_var == 0

    # Refused before any candidate is generated or anything is written.
    @pytest.mark.parametrize("max_auxs", [62, 2000, 10**4, 10**30])
    def test_too_many_variables(self, max_auxs, recorded_clause):
        out = io.StringIO()
        with pytest.raises(OverflowError, match="^too many variables to enumerate their interpretations$"):
            PbPlovarix._to_opb(out, config(max_auxs=max_auxs, out_constr_family=[(recorded_clause, 2)]))
        assert (recorded_clause.generated, out.getvalue()) == ([], "")

    def test_a_later_query_reuses_the_record_and_numbers_from_1(self):
        conf = config(PbDecisionPlovarix)
        decision(conf, 1)
        _, vars_map, _ = decision(conf, 2)
        assert conf.first_aux_var == 2
        assert [vars_map[f"w_{i}_{k}"] for i in range(2) for k in range(3)] == [1, 2, 3, 4, 5, 6]


class TestRefinement:
    def test_forbids_the_pairs_that_amount_to_one_literal(self):
        conf = config(PbDecisionPlovarix, in_constr=Clause([1, 2]), out_constr_family=[(Clause, 2)], refine=True)
        text, vars_map, _ = decision(conf, 1)
        c7 = text.index("* C7\n")
        tail = text[c7:].splitlines()[1:]
        assert tail[:4] == ["-1 x9 >= 0;", "-1 x10 >= 0;", "-1 x11 >= 0;", "-1 x12 >= 0;"]
        assert sorted(tail[4:]) == sorted(["+1 x1 +1 x3 >= 1;", "+1 x1 +1 x5 >= 1;",
                                           "+1 x3 +1 x7 >= 1;", "+1 x5 +1 x7 >= 1;"])
        assert len(vars_map) == 12

    def test_forms_nothing_without_candidates(self):
        text, _, _ = optimisation(config(out_constr_family=[], refine=True))
        assert text.endswith("* C7\n-1 x3 >= 0;\n-1 x4 >= 0;\n")

    # A repeated candidate fits a pattern's clause twice: no pair, no line;
    # the header counts the 8 + 4 + 4 + 4 lines of the blocks alone.
    def test_repeated_candidates_form_no_pair(self):
        conf = config(PbDecisionPlovarix, in_constr=Clause([1, 2]), out_constr_family=[(Clause, 2), (Clause, 2)],
                      refine=True)
        text, _, constrs = decision(conf, 1)
        constraints, _, nconstraints = instance_lines(text)
        assert len(constrs) == 8
        assert nconstraints == len(constraints) == 20


class Undetermined(Clause):
    """A clause that never knows its truth value: evaluated through Python."""

    def get_truth_value(self, assignment):
        return 2


class SubClause(Clause):
    pass


class TestGenericConstraints:
    def test_subclasses_write_what_exact_clauses_write(self):
        def family_of(kind):
            return config(in_constr=kind([1, -2]), out_constr_family=[(kind, 2), (kind, 1)],
                          max_auxs=1, alpha_ub=2, refine=True)
        assert optimisation(family_of(SubClause))[0] == optimisation(family_of(Clause))[0]

    def test_a_text_with_line_breaks_stays_in_comments(self):
        class Loud(Clause):
            def __str__(self):
                return "loud\n+1 x1 >= 7 ;\r\nend"

        text, _, _ = optimisation(config(out_constr_family=[(Loud, 1)]))
        lines = text.splitlines()
        assert "+1 x1 >= 7 ;" not in lines
        assert lines[6:9] == ["* C2 for loud", "* +1 x1 >= 7 ;", "* end"]
        assert lines.count("* - loud") == 4 and lines.count("* end : 1") == 2
        comment = io.StringIO()
        _OpbStream(comment, 0, 0).comment("a\rb\n")
        assert comment.getvalue().splitlines()[1:] == ["* a", "* b", "* "]

    def test_a_truth_value_other_than_0_counts_as_satisfied(self):
        text, _, _ = decision(config(PbDecisionPlovarix, out_constr_family=[(Undetermined, 1)]), 1)
        lines = text.splitlines()
        assert lines[9:12] == ["* - -1 : 2", "* - 1 : 2", "+0 x1 -1 x2 +0 x3 -1 x4 >= 0;"]


class TestSizeLimit:
    """PB solvers read the header's counts as 32-bit signed integers: a
    larger instance is refused before anything is written. Over 10
    variables, with 613041 weights per candidate, 3502 candidates and
    alpha's own indicators make exactly 2^31 - 1 variables."""

    @pytest.mark.parametrize("encode, candidates", [
        (lambda out, conf: PbPlovarix._to_opb(out, conf), 3503),
        (lambda out, conf: PbDecisionPlovarix._to_opb(out, 613040, conf), 3504),
    ], ids=["optimisation", "decision"])
    def test_too_many_candidates(self, encode, candidates, copied_clause):
        conf = config(in_constr=Clause(list(range(1, 11))), out_constr_family=[(copied_clause, candidates)],
                      alpha_ub=613040)
        out = io.StringIO()
        with pytest.raises(OverflowError, match="^the instance would have up to 2148096688 variables and 6576 "
                                                "constraints; a PB solver takes at most 2147483647 of each$"):
            encode(out, conf)
        assert out.getvalue() == ""

    # Accepted, it goes on to number alpha's indicators, each announced on
    # standard error.
    def test_an_instance_of_exactly_the_limit_is_written(self, copied_clause, monkeypatch):
        class Reached(Exception):
            pass

        class Stop:
            def write(self, text):
                raise Reached(text)
        conf = config(in_constr=Clause(list(range(1, 11))), out_constr_family=[(copied_clause, 3502)],
                      alpha_ub=613040)
        monkeypatch.setattr(sys, "stderr", Stop())
        with pytest.raises(Reached, match="^a_0 -> 1\n$"):
            PbPlovarix._to_opb(io.StringIO(), conf)


@pytest.mark.parametrize("fields, error", [
    (dict(in_constr=Clause([])), ValueError),
    (dict(max_auxs=None), TypeError),
    (dict(out_constr_family=[Clause]), TypeError),
    (dict(alpha_ub=1000001), ValueError),
])
def test_refused_questions_write_nothing(fields, error):
    f = io.StringIO()
    with pytest.raises(error):
        PbPlovarix._to_opb(f, config(**fields))
    assert f.getvalue() == ""


def test_alpha_above_the_release_constant_is_refused_by_name():
    with pytest.raises(ValueError, match="alpha 1000001 is above 1000000"):
        decision(config(PbDecisionPlovarix), 1000001)


@pytest.mark.parametrize("variables, maps", [
    ([], [{}]),
    ([1, 2], [{1: 0, 2: 0}, {1: 0, 2: 1}, {1: 1, 2: 0}, {1: 1, 2: 1}]),
    ([3, 3], [{3: 0}, {3: 1}, {3: 0}, {3: 1}]),
])
def test_interpretations(variables, maps):
    result = _interpretations(variables)
    assert result == maps
    assert [list(m) for m in result] == [list(m) for m in maps]
