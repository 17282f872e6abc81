import itertools

import gurobipy as gb
import pytest

from plovarix.constraints import CNF, AtMost, Clause, Clauses, Constraint, Cut, Parity2, Parity3


class TestConjunctionsAndAtMost:
    @pytest.mark.parametrize("kind", [CNF, Clauses, AtMost])
    def test_empty_relation(self, kind):
        empty = kind([])
        assert (str(empty), empty.get_vars(), empty.get_arity(), empty.get_truth_value({})) == ("", [], 0, 1)

    def test_text_forms(self):
        members = [Clause([1, 2]), Clause([-3])]
        assert str(CNF(members)) == "1 2, -3"
        assert str(Clauses(members)) == "1 2 AND -3"
        assert str(AtMost([1, -2, 3])) == "1 -2 3"

    @pytest.mark.parametrize("kind", [CNF, Clauses])
    def test_conjunction_variables(self, kind):
        conjunction = kind([Clause([1, -2]), Clause([2, 3])])
        assert sorted(conjunction.get_vars()) == [1, 2, 3] and conjunction.get_arity() == 3

    class Fixed(Clause):
        """A member whose truth value is given; 'raise' fails if asked."""

        def __init__(self, value):
            super().__init__([1])
            self.value = value

        def get_truth_value(self, assignment):
            if self.value == "raise":
                raise AssertionError("evaluated after a falsified member")
            return self.value

    @pytest.mark.parametrize("kind", [CNF, Clauses])
    @pytest.mark.parametrize("values, result", [((2, 0, "raise"), 0), ((2, 1), 2), ((1, 1), 1)])
    def test_conjunction_truth_values(self, kind, values, result):
        assert kind([self.Fixed(v) for v in values]).get_truth_value({}) == result

    @pytest.mark.parametrize("relation, assignment, result", [
        ([1, 2, 3], {1: 2, 2: 1, 3: 1}, 2),
        ([2, 3, 1], {1: 2, 2: 1, 3: 1}, 0),
        ([1, 2], {1: 2, 2: 2}, 1),
        ([1, -2], {1: 1, 2: 1}, 1),
        ([1, 1], {1: 1}, 0),
        ([1, 2, 3], {1: 1, 2: 1}, 0),
    ])
    def test_at_most_truth_values_follow_the_relation_order(self, relation, assignment, result):
        assert AtMost(relation).get_truth_value(assignment) == result

    def test_at_most_counts_every_literal(self):
        assert AtMost([1, 1]).get_arity() == 2 and AtMost([1, 1]).get_vars() == [1, 1]
        with pytest.raises(KeyError):
            AtMost([1, 2, 3]).get_truth_value({1: 1})


class TestParities:
    def test_parity2_generation(self):
        generated = Parity2.gen_constraints_from_vars([1, 2, 3], 2)
        assert [c.relation for c in generated] == [
            [1, 2, 1], [1, 2, 0], [1, 3, 1], [1, 3, 0], [2, 3, 1], [2, 3, 0]]
        assert Parity2.gen_constraints_from_vars([1], 2) == []

    @pytest.mark.parametrize("relation, assignment, result", [
        ([1, 2, 1], {1: 0, 2: 1}, 1),
        ([1, 2, 1], {1: 1, 2: 1}, 0),
        ([1, 2, 0], {1: 1, 2: 1}, 1),
        ([-1, 2, 1], {1: 1, 2: 1}, 1),
        ([1, 2, 1], {1: 2, 2: 0}, 2),
        ([1, 2, 2], {1: 0, 2: 1}, 0),
    ])
    def test_parity2_truth_values(self, relation, assignment, result):
        assert Parity2(relation).get_truth_value(assignment) == result

    @pytest.mark.parametrize("relation, assignment, result", [
        ([1, 2, 3, 1], {1: 1, 2: 1, 3: 1}, True),
        ([1, 2, 3, 1], {1: 0, 2: 0, 3: 0}, False),
        ([1, 2, 3, 0], {1: 0, 2: 0, 3: 0}, True),
        ([1, 2, 3, 1], {1: 0, 2: 2}, 2),
        ([1, 2, 3, 2], {1: 1, 2: 0, 3: 0}, False),
    ])
    def test_parity3_truth_values(self, relation, assignment, result):
        assert Parity3(relation).get_truth_value(assignment) is result or \
            Parity3(relation).get_truth_value(assignment) == result == 2

    def test_text_forms_variables_and_arities(self):
        assert (str(Parity2([3, 5, 1])), Parity2([-1, 2, 1]).get_vars()) == ("3 xor 5 = 1", [-1, 2])
        assert str(Parity3([1, 2, 4, 0])) == "1 xor 2 xor 4 = 0" and Parity3([1, 2, 4, 0]).get_vars() == [1, 2, 4]
        assert Parity2([1]).get_arity() == 2 and Parity3([]).get_arity() == 3

    def test_cut(self):
        given = [4, 7]
        cut = Cut(given)
        assert (cut.relation, given, str(cut), cut.get_vars(), cut.get_arity()) == ([4, 7, 1], [4, 7], "4 cut 7", [4, 7], 2)
        assert [cut.get_truth_value({4: a, 7: b}) for a, b in itertools.product([0, 1], repeat=2)] == [0, 1, 1, 0]
        with pytest.raises(TypeError):
            Cut((4, 7))

    @pytest.mark.parametrize("call, error", [
        (lambda: Parity2([1, 2]).get_truth_value({1: 0, 2: 0}), ValueError),
        (lambda: str(Parity2([1, 2])), IndexError),
        (lambda: Parity2([1, 2, 1]).get_truth_value({1: 2}), KeyError),
        (lambda: Parity3([]).get_truth_value({}), IndexError),
    ])
    def test_failures(self, call, error):
        with pytest.raises(error):
            call()

    @pytest.mark.parametrize("relation", [5, [1, 2], [1, 2, 1, 2]])
    def test_a_relation_unpacks_as_in_the_interpreter(self, relation):
        def unpack(relation):
            lit1, lit2, parity = relation
        with pytest.raises(Exception) as expected:
            unpack(relation)
        with pytest.raises(type(expected.value)) as raised:
            Parity2(relation).get_truth_value({1: 1, 2: 1})
        assert str(raised.value) == str(expected.value)


class TestInterface:
    @pytest.mark.parametrize("kind, relation, other", [
        (CNF, [Clause([1, 2])], [Clause([2, 1])]),
        (Clauses, [Clause([1])], [Clause([1])]),
        (AtMost, [1, 2], [1, 2]),
        (Parity2, [1, 2, 1], [1, 2, 1]),
        (Parity3, [1, 2, 3, 0], [1, 2, 3, 0]),
        (Cut, [1, 2], [1, 2]),
    ])
    def test_equal_kinds_are_equal_map_keys(self, kind, relation, other):
        assert kind(relation) == kind(other) and hash(kind(relation)) == hash(kind(other))
        assert {kind(relation): "weight"}[kind(other)] == "weight"
        assert kind(relation) != Clause([1])

    def test_parities_of_different_parity_differ(self):
        assert Parity2([1, 2, 1]) != Parity2([1, 2, 0])

    @pytest.mark.parametrize("call", [
        lambda: AtMost([1]).reify({}, None),
        lambda: Parity3([1, 2, 3, 1]).reify({}, None),
        lambda: Clauses([]).reify({}, None, {1: 0}),
        *[lambda k=k: k.gen_constraints_from_vars([1, 2], 2) for k in (CNF, AtMost, Parity3, Cut, Clauses)],
    ])
    def test_operations_that_give_none(self, call):
        assert call() is None

    def test_kinds_are_constraints(self):
        assert all(issubclass(k, Constraint) for k in (CNF, AtMost, Parity2, Parity3, Clauses))
        assert issubclass(Cut, Parity2)


def pair_map(model, variables):
    x2gb = {}
    for v in variables:
        one = model.addVar(vtype=gb.GRB.BINARY, name=f"x{v}")
        zero = model.addVar(vtype=gb.GRB.BINARY, name=f"nx{v}")
        model.addConstr(one + zero == 1.0)
        x2gb[v] = [zero, one]
    return x2gb


def reified_value(constraint, values, assigned=()):
    """The value the reification takes with the variables fixed to `values`;
    the variables in `assigned` are passed as an assignment instead."""
    model = gb.Model()
    model.Params.OutputFlag = 0
    mapped = [v for v in values if v not in assigned]
    x2gb = pair_map(model, mapped)
    for v in mapped:
        model.addConstr(x2gb[v][1] == values[v])
    assignment = {v: values[v] for v in assigned}
    r = constraint.reify(x2gb, model, assignment) if assignment else constraint.reify(x2gb, model)
    if isinstance(r, int):
        return r
    model.optimize()
    assert model.status == gb.GRB.OPTIMAL
    return round(r.X)


@pytest.mark.usefixtures("gurobi_solves")
class TestReification:
    @pytest.mark.parametrize("constraint, assigned", [
        (CNF([Clause([1, -2]), Clause([2, 3])]), ()),
        (CNF([Clause([1, -2]), Clause([2, 3])]), (1,)),
        (Parity2([-1, 2, 1]), ()),
        (Parity2([1, -2, 0]), (2,)),
        (Parity2([-1, 2, 0]), (1, 2)),
        (Cut([1, 2]), ()),
    ])
    def test_reification_equals_the_truth_value(self, constraint, assigned):
        variables = sorted({abs(v) for v in constraint.get_vars()})
        for values in itertools.product([0, 1], repeat=len(variables)):
            assignment = dict(zip(variables, values))
            assert reified_value(constraint, assignment, assigned) == constraint.get_truth_value(assignment)

    def test_cnf_reification_adds_members_then_its_own_binary(self):
        model = gb.Model()
        x2gb = pair_map(model, [1, 2, 3])
        model.update()
        before = (model.NumVars, model.NumGenConstrs)
        b = CNF([Clause([1, 2]), Clause([-3])]).reify(x2gb, model)
        model.update()
        assert (model.NumVars - before[0], model.NumGenConstrs - before[1]) == (3, 6)
        assert model.getVars()[-1].sameAs(b)

    def test_settled_reifications_leave_the_model_alone(self):
        model = gb.Model()
        assert CNF([]).reify({}, model) == 1
        assert CNF([Clause([1]), Clause([-3])]).reify({}, model, {1: 1, 3: 1}) == 0
        assert Parity2([1, 2, 1]).reify({}, model, {1: 1, 2: 0}) == 1
        model.update()
        assert model.NumVars == 0


@pytest.mark.usefixtures("gurobi_solves")
@pytest.mark.parametrize("expand_all", [True, False])
@pytest.mark.parametrize("max_auxs", [0, 1])
def test_parity2_as_the_output_family_of_the_mip_back_end(expand_all, max_auxs, capsys):
    from plovarix import GurobiPlovarix
    gadget = GurobiPlovarix.generate(
        Parity2([1, 2, 1]), [(Parity2, 2)], max_auxs=max_auxs, decimal_precision=1,
        alpha_ub=10, expand_all=expand_all, gurobi_output_flag=0)
    assert gadget.bounds == (0.0, 1.0)
    assert gadget.show_assignment_values() == (True, True)
