import dataclasses
import random
from fractions import Fraction

import pytest

from plovarix import AtLeastStructureConstraint, AtMostStructureConstraint, Clause, Gadget
from plovarix.gadgets import WeightedConstraint, _get_assignment


def weighted(*pairs):
    return [WeightedConstraint(w, Clause(lits)) for w, lits in pairs]


class SubClause(Clause):
    """Evaluated through its Python operations, never natively."""


class TestWeightedConstraint:
    def test_text_form(self):
        assert str(WeightedConstraint(2, Clause([1, 2]))) == "2.00: 1 2\t(Clause)"
        assert str(WeightedConstraint(0.5, SubClause([-3]))) == "0.50: -3\t(SubClause)"

    def test_is_an_immutable_record(self):
        a = WeightedConstraint(1, Clause([1]))
        assert a == WeightedConstraint(1.0, Clause([1])) and hash(a) == hash(WeightedConstraint(1.0, Clause([1])))
        assert a != (1, Clause([1]))
        assert repr(a) == "WeightedConstraint(weight=1, constraint=1)"
        with pytest.raises(dataclasses.FrozenInstanceError):
            a.weight = 2
        with pytest.raises(dataclasses.FrozenInstanceError):
            del a.constraint
        assert WeightedConstraint.__annotations__ == {"weight": "Union[int, float]", "constraint": "Constraint"}
        assert WeightedConstraint.__doc__ == "Represents a clause with an associated weight"


class TestGadget:
    @pytest.mark.parametrize("weights, beta", [([], 0), ([1, 2], 3), ([1, 0.5], 1.5)])
    def test_beta_is_the_sum_of_the_weights(self, weights, beta):
        g = Gadget(Clause([1]), [WeightedConstraint(w, Clause([1])) for w in weights], bounds=(0, 1))
        assert g.beta == beta and type(g.beta) is type(beta)

    def test_beta_follows_the_list_only_on_update(self):
        g = Gadget(Clause([1]), weighted((1, [1])), bounds=(0, 1))
        g.out_constrs.append(WeightedConstraint(2, Clause([2])))
        assert g.beta == 1
        g.update_beta()
        assert g.beta == 3

    def test_is_a_mutable_record(self):
        a = Gadget(Clause([1]), weighted((1, [1])), bounds=(0, 1))
        b = Gadget(Clause([1]), weighted((1, [1])), bounds=(0, 1))
        assert a == b
        b.beta = 7
        assert a != b
        with pytest.raises(TypeError):
            hash(a)
        with pytest.raises(TypeError):
            Gadget(Clause([1]), [], (0, 1), 0)
        assert bool(Gadget(Clause([]), [], bounds=(0, 0)))
        assert [f.name for f in dataclasses.fields(Gadget)] == ["in_constr", "out_constrs", "bounds", "beta"]
        assert Gadget.__annotations__["bounds"] == "Tuple[Union[int, float], Union[int, float]]"
        assert repr(a).endswith("bounds=(0, 1), beta=1)")

    def test_scale_weights_makes_a_new_gadget(self):
        g = Gadget(Clause([1, 2]), weighted((1, [1]), (2, [2])), bounds=(3, 4))
        scaled = g.scale_weights(2)
        assert [w.weight for w in scaled.out_constrs] == [2, 4]
        assert scaled.bounds == (6, 8) and scaled.beta == 6
        assert scaled.out_constrs[0].constraint is g.out_constrs[0].constraint
        assert scaled.in_constr is g.in_constr
        assert [w.weight for w in g.out_constrs] == [1, 2] and g.beta == 3
        assert type(g.scale_weights(0.5).beta) is float

    def test_get_xvars(self):
        g = Gadget(Clause([1, 2]), weighted((1, [2, -3])), bounds=(0, 1))
        assert sorted(g.get_xvars()) == [1, 2, 3]

    def test_show(self, capsys):
        Gadget(Clause([1, 2]), weighted((1, [1]), (0.5, [-2, 3])), bounds=(1.0, 2.0)).show()
        assert capsys.readouterr().out == (
            "Input: 1 2\nGadget:\n1.00: 1\t(Clause)\n0.50: 3 -2\t(Clause)\n"
            "Sat_gadget_bounds: (1.0, 2.0)\nBeta 1.5\n")
        Gadget(Clause([1]), [], bounds=(0, 1)).show()
        assert capsys.readouterr().out == "Input: 1\nGadget:\nSat_gadget_bounds: (0, 1)\nBeta 0\n"

    @pytest.mark.parametrize("variables, values, expected", [
        ([1, 2, 3], (0, 1), {1: 0, 2: 1}),
        ([4, 4], (0, 1), {4: 1}),
        ([], (1,), {}),
    ])
    def test_get_assignment(self, variables, values, expected):
        assert _get_assignment(variables, values) == expected


def check(gadget, capsys):
    verdicts = gadget.show_assignment_values()
    return verdicts, capsys.readouterr().out.splitlines()


# The gadget of (1 or 2) by the clauses 1 and 2, one weight each: the
# assignment (1, 1) reaches 2, above alpha.
OR2 = [(1, [1]), (1, [2])]


class TestExhaustiveCheck:
    def test_table(self, capsys):
        verdicts, lines = check(Gadget(Clause([1, 2]), weighted(*OR2), bounds=(0, 1)), capsys)
        assert lines == ["#Assigment #Min-Loss #Max-Gain #SAT/UNSAT",
                         "(0, 0) 2 0 UNSAT", "(0, 1) 1 1 SAT", "(1, 0) 1 1 SAT", "(1, 1) 0 2 SAT"]
        assert verdicts == (False, True)

    @pytest.mark.parametrize("out, bounds, verdicts", [
        # (1 or 2) as the clause itself: everything reaches its bound.
        ([(1, [1, 2])], (0, 1), (True, True)),
        # A falsifying interpretation stays below its bound of 0.5.
        ([(1, [1, 2])], (0.5, 1), (True, False)),
        # A satisfying interpretation goes above alpha.
        (OR2, (0, 1), (False, True)),
        # Above alpha and nothing reaches the bound of the falsifying one.
        (OR2, (-1, 1), (False, False)),
        # Every row within bounds, (1, 1) short of alpha = 3.
        ([(1, [1]), (1, [2]), (1, [1, 2])], (0, 3), (False, True)),
    ])
    def test_verdicts(self, out, bounds, verdicts, capsys):
        assert check(Gadget(Clause([1, 2]), weighted(*out), bounds=bounds), capsys)[0] == verdicts

    @pytest.mark.parametrize("weight, high, verdicts", [
        (2.0000000000000004, 2.0, (False, True)),  # above by any amount fails
        (2.9999999999999996, 3.0, (True, True)),   # within the relative tolerance
        (1e-300, 0, (False, True)),                 # a bound of 0 needs an exact 0
    ])
    def test_closeness_edges(self, weight, high, verdicts, capsys):
        g = Gadget(Clause([1]), [WeightedConstraint(weight, Clause([1]))], bounds=(0, high))
        assert check(g, capsys)[0] == verdicts

    def test_integers_stay_integers_until_a_real_enters(self, capsys):
        _, lines = check(Gadget(Clause([1]), weighted((2, [1])), bounds=(0, 2)), capsys)
        assert lines[1:] == ["(0,) 2 0 UNSAT", "(1,) 0 2 SAT"]
        _, lines = check(Gadget(Clause([1]), weighted((2, [1]), (0.5, [-1])), bounds=(0, 2)), capsys)
        assert lines[1:] == ["(0,) 2.0 0.5 UNSAT", "(1,) 0.5 2.0 SAT"]

    @pytest.mark.parametrize("weight", [
        1e-05, 0.0001, 1e16, 1e15, 123456789012345.6, 0.1 + 0.2, 5e-324, 1.7976931348623157e308,
        2.5, 1e22, 1.5e-7, 3.0, 12.0e100, *[random.Random(i).uniform(-1e6, 1e6) for i in range(5)],
    ])
    def test_reals_print_as_the_interpreter_prints_them(self, weight, capsys):
        g = Gadget(Clause([1]), [WeightedConstraint(weight, Clause([1]))], bounds=(0, weight))
        _, lines = check(g, capsys)
        assert lines[1] == f"(0,) {weight!r} 0.0 UNSAT"

    def test_variable_order(self, capsys):
        # Input variables as get_vars lists them (2 before 1), auxiliaries
        # ascending, the last one changing fastest.
        g = Gadget(Clause([-1, 2]), weighted((1, [5]), (1, [-3])), bounds=(0, 1))
        assert Clause([-1, 2]).get_vars() == [2, 1]
        _, lines = check(g, capsys)
        assert [line.split(") ")[0] + ")" for line in lines[1:5]] == [
            "(0, 0, 0, 0)", "(0, 0, 0, 1)", "(0, 0, 1, 0)", "(0, 0, 1, 1)"]
        # Variable 5 is the last position: the clause 5 holds on odd rows.
        assert [line.split()[-2] for line in lines[1:5]] == ["1", "2", "0", "1"]

    @pytest.mark.parametrize("in_constr, rows", [
        (Clause([]), ["() 0 0 UNSAT"]),
        (Clause([1, -1]), ["(0, 0) 0 0 SAT", "(0, 1) 0 0 SAT", "(1, 0) 0 0 SAT", "(1, 1) 0 0 SAT"]),
    ])
    def test_degenerate_inputs(self, in_constr, rows, capsys):
        _, lines = check(Gadget(in_constr, [], bounds=(0, 0)), capsys)
        assert lines[1:] == rows

    def test_too_short_bounds_fail_when_needed(self, capsys):
        with pytest.raises(IndexError):
            Gadget(Clause([1]), weighted((1, [1])), bounds=(0,)).show_assignment_values()
        assert capsys.readouterr().out.splitlines() == [
            "#Assigment #Min-Loss #Max-Gain #SAT/UNSAT", "(0,) 1 0 UNSAT"]

    @pytest.mark.parametrize("out, bounds, verdicts", [
        ([(1, [1]), (1, [2])], (0, 1), (False, True)),
        ([(0.5, [1, -4]), (1, [2]), (2.5, [-2, 3]), (1, [4])], (1.5, 2.5), (False, False)),
        ([(3, [1, 2]), (1, [-1, 5]), (2, [-5]), (1, [3, -4]), (0.25, [4])], (2, 3.25), (False, True)),
        ([(2 ** 60, [1]), (1, [2])], (0, 2 ** 60), (False, True)),
        ([(float("inf"), [1]), (-0.0, [2]), (1, [-3])], (0, float("inf")), (False, False)),
        # Close to alpha 3.0 means within 1e-9 times 3.0 of it: 1e-6 short
        # is not, 3.1e-9 short is just not, 2.9e-9 short just is.
        ([(2.999999, [1, 2, 3])], (0, 3.0), (False, True)),
        ([(2.9999999969, [1, 2, 3])], (0, 3.0), (False, True)),
        ([(2.9999999971, [1, 2, 3])], (0, 3.0), (True, True)),
    ])
    def test_native_and_generic_paths_agree(self, out, bounds, verdicts, capsys):
        native = check(Gadget(Clause([1, 2, 3]), weighted(*out), bounds=bounds), capsys)
        subclassed = [WeightedConstraint(w, SubClause(lits)) for w, lits in out]
        generic = check(Gadget(SubClause([1, 2, 3]), subclassed, bounds=bounds), capsys)
        assert native == generic
        assert native[0] == verdicts

    def test_other_numbers_go_through_the_interpreter(self, capsys):
        g = Gadget(Clause([1]), [WeightedConstraint(Fraction(1, 2), Clause([1]))],
                   bounds=(0, Fraction(1, 2)))
        verdicts, lines = check(g, capsys)
        assert lines[1:] == ["(0,) 1/2 0 UNSAT", "(1,) 0 1/2 SAT"]
        assert verdicts == (True, True)


class TestStructureRestrictions:
    def test_are_immutable_records(self):
        items = (Clause([1]), Clause([2]))
        at_most = AtMostStructureConstraint(items, 1)
        assert at_most == AtMostStructureConstraint((Clause([1]), Clause([2])), 1)
        assert hash(at_most) == hash(AtMostStructureConstraint((Clause([1]), Clause([2])), 1))
        assert at_most != AtLeastStructureConstraint(items, 1)
        with pytest.raises(dataclasses.FrozenInstanceError):
            at_most.k = 2
        assert at_most.k == 1
        listed = AtLeastStructureConstraint([Clause([1])], 0)
        assert listed.constraints == [Clause([1])]
        with pytest.raises(TypeError):
            hash(listed)
        assert AtMostStructureConstraint((), -1).k == -1

    def test_declared_fields_and_documentation(self):
        for record, phrase in ((AtMostStructureConstraint, "at most"), (AtLeastStructureConstraint, "at least")):
            assert record.__annotations__ == {
                "constraints": "Tuple[Union[Constraint, WeightedConstraint], ...]", "k": "int"}
            assert record.__doc__.startswith(f"Represents a restriction stating that {phrase} K constraints")
