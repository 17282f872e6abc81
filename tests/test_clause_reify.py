import gurobipy as gb
import pytest

from plovarix import Clause

pytestmark = pytest.mark.usefixtures("gurobi_solves")


@pytest.fixture
def model():
    m = gb.Model()
    yield m
    m.dispose()


def pairs(model, *variables):
    """The variable pair map over `variables`, each pair [v is 0, v is 1]."""
    mapping = {v: [model.addVar(vtype=gb.GRB.BINARY, name=f"zero{v}"),
                   model.addVar(vtype=gb.GRB.BINARY, name=f"one{v}")] for v in variables}
    model.update()
    return mapping


def contents(model):
    model.update()
    return model.NumVars, model.NumConstrs, model.NumGenConstrs


def indicators(model):
    """Each indicator as (binary value, sense, rhs, {variable name: coefficient}, constant)."""
    model.update()
    found = []
    for gc in model.getGenConstrs():
        _, value, expr, sense, rhs = model.getGenConstrIndicator(gc)
        terms = {}
        for i in range(expr.size()):
            name = expr.getVar(i).VarName
            terms[name] = terms.get(name, 0) + expr.getCoeff(i)
        found.append((value, sense, rhs, terms, expr.getConstant()))
    return found


class TestSettledByTheAssignment:
    @pytest.mark.parametrize("lits, assignment, value", [
        ([1, -4], {1: 1}, 1),
        ([1, 2], {1: 0, 2: 0}, 0),
        ([], {1: 1}, 0),
    ])
    def test_gives_the_truth_value_and_leaves_the_model_alone(self, model, lits, assignment, value):
        mapping = pairs(model, 1, 2, 4)
        before = contents(model)
        result = Clause(lits).reify(mapping, model, assignment)
        assert type(result) is int and result == value
        assert contents(model) == before

    def test_one_literal_left_gives_its_existing_variable(self, model):
        mapping = pairs(model, 4)
        before = contents(model)
        assert Clause([1, -4]).reify(mapping, model, {1: 0}) is mapping[4][0]
        assert contents(model) == before

    def test_literals_without_a_pair_are_passed_over(self, model):
        mapping = pairs(model, 4)
        assert Clause([1, 4, 5]).reify(mapping, model, {1: 0}) is mapping[4][1]

    def test_no_literal_with_a_pair_gives_0(self, model):
        before = contents(model)
        assert Clause([1, 5]).reify({}, model, {1: 0}) == 0
        assert contents(model) == before


class TestNewBinary:
    def test_undecided_clause_under_an_assignment(self, model):
        mapping = pairs(model, 4, 5)
        clause = Clause([1, 4, -5])
        assert list(clause.relation) == [1, -5, 4]
        b = clause.reify(mapping, model, {1: 0})
        assert isinstance(b, gb.Var)
        assert contents(model) == (5, 0, 2)
        assert b.VType == gb.GRB.BINARY
        assert indicators(model) == [
            (1, gb.GRB.GREATER_EQUAL, 1.0, {"zero5": 1.0, "one4": 1.0}, 0.0),
            (0, gb.GRB.LESS_EQUAL, 0.0, {"zero5": 1.0, "one4": 1.0}, 0.0),
        ]
        for gc in model.getGenConstrs():
            assert model.getGenConstrIndicator(gc)[0].sameAs(b)

    @pytest.mark.parametrize("assignment", [None, {}])
    def test_without_an_assignment_a_negative_literal_reads_1_minus_its_variable(self, model, assignment):
        mapping = pairs(model, 1, 2)
        clause = Clause([-1, 2])
        assert list(clause.relation) == [2, -1]
        b = clause.reify(mapping, model, assignment)
        assert contents(model) == (5, 0, 2)
        # 0 + one2 + (1 - one1): the constant 1 goes to the right-hand side.
        assert indicators(model) == [
            (1, gb.GRB.GREATER_EQUAL, 0.0, {"one2": 1.0, "one1": -1.0}, 0.0),
            (0, gb.GRB.LESS_EQUAL, -1.0, {"one2": 1.0, "one1": -1.0}, 0.0),
        ]

    def test_every_call_adds_its_own_binary(self, model):
        mapping = pairs(model, 1, 2)
        first = Clause([1, 2]).reify(mapping, model)
        second = Clause([1, 2]).reify(mapping, model)
        assert not first.sameAs(second)
        assert contents(model) == (6, 0, 4)

    def test_the_empty_clause_gives_0(self, model):
        before = contents(model)
        assert Clause([]).reify({}, model) == 0
        assert contents(model) == before

    def test_a_variable_without_a_pair_is_a_missing_key(self, model):
        mapping = pairs(model, 1)
        before = contents(model)
        with pytest.raises(KeyError):
            Clause([1, 3]).reify(mapping, model)
        assert contents(model) == before


@pytest.mark.parametrize("lits", [[1, 2], [1, -2], [-1, -2], [3, -1, 2]])
@pytest.mark.parametrize("sense", [gb.GRB.MINIMIZE, gb.GRB.MAXIMIZE])
def test_the_binary_follows_the_clause_in_every_solution(lits, sense):
    """With the variables fixed through their pairs, the solver cannot move b off the clause's value."""
    variables = sorted({abs(lit) for lit in lits})
    clause = Clause(lits)
    for index in range(2 ** len(variables)):
        values = {v: (index >> i) & 1 for i, v in enumerate(variables)}
        with gb.Model() as model:
            model.Params.OutputFlag = 0
            mapping = pairs(model, *variables)
            for v, (zero, one) in mapping.items():
                model.addConstr(zero + one == 1)
                model.addConstr(one == values[v])
            b = clause.reify(mapping, model)
            model.setObjective(b, sense)
            model.optimize()
            assert round(b.X) == clause.get_truth_value(values)
