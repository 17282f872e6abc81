import dataclasses
import inspect
import types

import gurobipy as gb
import pytest

import plovarix.compilers.gurobi as gurobi
from plovarix import AtLeastStructureConstraint, AtMostStructureConstraint, Clause, Gadget
from plovarix.compilers.gurobi import GurobiPlovarix, _get_assignment
from plovarix.gadgets import WeightedConstraint

FAMILY = [(Clause, 2), (Clause, 1)]


class SubClause(Clause):
    """Evaluated through its Python operations, never natively."""


def config(**changes):
    """The record of the command line's question: a clause of three literals, one auxiliary variable."""
    fields = dict(in_constr=Clause([1, 2, 3]), out_constr_family=FAMILY, out_structure_constrs=None,
                  max_auxs=1, first_aux_var=None, minimize_alpha=True, strict_gadget=True,
                  alpha_lb=0.0, alpha_ub=10, alpha_gap=1.0, decimal_precision=1,
                  float_weights=True, weights_lb=0.0, weights_ub=10, expand_all=True)
    fields.update(changes)
    return GurobiPlovarix._Config(**fields)


def built(**changes):
    conf = config(**changes)
    model, c2w, alpha = GurobiPlovarix._generate_model(conf)
    model.update()
    return conf, model, c2w, alpha


def row(model, constr):
    """A linear constraint as ({variable name: coefficient}, sense, rhs)."""
    expr = model.getRow(constr)
    return ({expr.getVar(i).VarName: expr.getCoeff(i) for i in range(expr.size())},
            constr.Sense, constr.RHS)


def generate(in_constr=None, family=FAMILY, **settings):
    """generate as the command line calls it, without the solver's log."""
    settings = {"max_auxs": 1, "decimal_precision": 1, "alpha_ub": 10, "gurobi_output_flag": 0,
                **settings}
    return GurobiPlovarix.generate(in_constr or Clause([1, 2, 3]), family, **settings)


def spy():
    """A subclass that keeps the models it builds."""
    class Spy(GurobiPlovarix):
        models = []

        @classmethod
        def _generate_model(cls, conf):
            result = super()._generate_model(conf)
            cls.models.append(result[0])
            return result
    return Spy


class TestModule:
    def test_class_dictionary_in_order(self):
        members = [name for name in vars(GurobiPlovarix) if not name.startswith("__")]
        assert members == ["_Config", "generate", "_generate_model", "_extract_gadget",
                           "_get_x2gb_and_fix_in_constr_value_tuple", "_map_auxs_to_gurobi",
                           "verify", "_check_gadget_bounds_for_in_value_tuple"]
        kinds = {name: type(value) for name, value in vars(GurobiPlovarix).items()}
        assert kinds["_map_auxs_to_gurobi"] is kinds["_get_x2gb_and_fix_in_constr_value_tuple"] is staticmethod
        assert kinds["generate"] is kinds["verify"] is kinds["_generate_model"] is classmethod
        assert GurobiPlovarix.__doc__ == "Compiles optimal gadgets using Gurobi"
        assert GurobiPlovarix.__bases__ == (object,)

    def test_module_binds_its_names(self):
        assert gurobi.gb is gb
        assert gurobi.AtMostStructureConstraint is AtMostStructureConstraint
        assert gurobi.WeightedConstraint is WeightedConstraint
        for name in ("dataclasses", "itertools", "Optional", "List", "Tuple", "Dict", "Any",
                     "Callable", "Constraint", "Gadget", "AtLeastStructureConstraint"):
            assert hasattr(gurobi, name), name
        # The body is the gadget module's; here it is a function of this module.
        assert _get_assignment.__module__ == "plovarix.compilers.gurobi"
        assert _get_assignment([3, 1, 2], (1, 0)) == {3: 1, 1: 0}

    def test_generate_signature_and_documentation(self):
        assert str(inspect.signature(GurobiPlovarix.generate)) == (
            "(in_constr, out_constr_family, out_structure_constrs=None, max_auxs=None, "
            "first_aux_var=None, *, minimize_alpha=True, strict_gadget=True, alpha_lb=0.0, "
            "alpha_ub=9223372036854775807, alpha_gap=1.0, decimal_precision=5, "
            "float_weights=True, weights_lb=0.0, weights_ub=9223372036854775807, "
            "expand_all=True, seed=None, gurobi_output_flag=1, gurobi_threads=1, "
            "gurobi_parameters=None, gurobi_callback=None, initial_solution=None)")
        lines = [line.strip() for line in GurobiPlovarix.generate.__doc__.strip().splitlines()]
        assert lines[0] == "Compile a gadget"
        assert lines[-2:] == ["Returns:", "An optimal gadget if found, None otherwise"]
        annotations = GurobiPlovarix.generate.__annotations__
        assert len(annotations) == 22 and all(isinstance(a, str) for a in annotations.values())

    @pytest.mark.parametrize("call, message", [
        (lambda: GurobiPlovarix.generate(Clause([1])), "out_constr_family"),
        (lambda: GurobiPlovarix.generate(Clause([1]), FAMILY, None, 0, None, True), "positional"),
        (lambda: GurobiPlovarix.generate(Clause([1]), FAMILY, maxauxs=0), "maxauxs"),
    ])
    def test_argument_errors(self, call, message):
        with pytest.raises(TypeError, match=message):
            call()


class TestConfig:
    def test_is_a_mutable_record_of_fifteen_fields(self):
        record = GurobiPlovarix._Config
        assert record.__qualname__ == "GurobiPlovarix._Config"
        fields = dataclasses.fields(record)
        assert [f.name for f in fields] == list(config().__dict__)[:15] == [
            "in_constr", "out_constr_family", "out_structure_constrs", "max_auxs",
            "first_aux_var", "minimize_alpha", "strict_gadget", "alpha_lb", "alpha_ub",
            "alpha_gap", "decimal_precision", "float_weights", "weights_lb", "weights_ub",
            "expand_all"]
        assert all(f.default is dataclasses.MISSING for f in fields)
        assert all(isinstance(a, str) for a in record.__annotations__.values())
        assert record.__hash__ is None
        assert config() == config() != config(max_auxs=2)
        a = config()
        a.max_auxs = 3
        assert a.max_auxs == 3
        with pytest.raises(TypeError):
            record()

    @pytest.mark.parametrize("precision, eps", [(5, 1e-05), (1, 0.1), (0, 1.0)])
    def test_eps(self, precision, eps):
        value = config(decimal_precision=precision).eps
        assert value == eps and type(value) is float

    def test_eps_is_read_only_and_refuses_none(self):
        with pytest.raises(AttributeError):
            config().eps = 1
        with pytest.raises(TypeError):
            config(decimal_precision=None).eps


@pytest.mark.usefixtures("gurobi_solves")
class TestModel:
    def test_selector_encoding(self):
        conf, model, c2w, alpha = built(weights_ub=5)
        assert (model.NumVars, model.NumConstrs, model.NumGenConstrs) == (49, 72, 0)
        assert conf.first_aux_var == 4 and conf.weights_ub == 10
        names = [v.VarName for v in model.getVars()]
        assert names == ["Alpha"] + [f"w{i}" for i in range(1, 33)] + ["sel[0]", "sel[1]"] * 8
        assert [c.ConstrName for c in model.getConstrs()].count("EO") == 32
        assert [w.VarName for w in c2w.values()] == names[1:33]
        assert [str(c) for c in list(c2w)[:4]] == ["-1 -2", "2 -1", "1 -2", "1 2"]
        assert [str(c) for c in list(c2w)[-2:]] == ["-4", "4"]
        assert (alpha.VarName, alpha.LB, alpha.UB, alpha.VType) == ("Alpha", 0.0, 10.0, gb.GRB.CONTINUOUS)
        w = c2w[Clause([1, 2])]
        assert (w.LB, w.UB, w.VType) == (0.0, 10.0, gb.GRB.SEMICONT)
        assert row(model, model.getConstrs()[0]) == ({"w1": 1.0, "Alpha": -1.0}, "<", 0.0)

    def test_rows_of_one_input_assignment(self):
        _, model, c2w, _ = built()
        constrs = model.getConstrs()
        # (0, 0, 0) falsifies the clause: its two upper bounds, selector bounds and count.
        terms, sense, rhs = row(model, constrs[32])
        satisfied = {c2w[c].VarName for c in c2w if c.get_truth_value({1: 0, 2: 0, 3: 0, 4: 0})}
        assert set(terms) == satisfied | {"Alpha"} and terms["Alpha"] == -1.0
        assert (sense, rhs) == ("<", -1.0)
        terms, sense, rhs = row(model, constrs[34])
        assert set(terms) == satisfied | {"Alpha", "sel[0]"}
        assert (terms["sel[0]"], sense, rhs) == (10.0, ">", -1.0)
        assert row(model, constrs[36]) == ({"sel[0]": 1.0, "sel[1]": 1.0}, "<", 1.0)

    def test_repeated_family_replaces_the_weights(self):
        conf, model, c2w, _ = built(out_constr_family=FAMILY + [(Clause, 2)])
        names = [v.VarName for v in model.getVars()]
        assert names[1:57] == [f"w{i}" for i in range(1, 34)] + ["w33"] * 23
        assert len(c2w) == 32 and [str(c) for c in c2w] == [str(c) for c in built()[2]]
        assert {c2w[c].VarName for c in list(c2w)[:24]} == {"w33"}
        assert [c2w[c].index for c in list(c2w)[:24]] == list(range(33, 57))
        assert [c.ConstrName for c in model.getConstrs()].count("EO") == 56

    def test_reified_encoding(self):
        _, model, c2w, _ = built(expand_all=False)
        assert (model.NumVars, model.NumConstrs) == (305, 832)
        pair_names = [v.VarName for v in model.getVars() if "x4_" in v.VarName]
        assert pair_names[4:6] == ["x4_010", "nx4_010"] and len(pair_names) == 16
        # The block of the input values (0, 1, 0): its two upper bounds, the
        # pair's constraint, then z and three constraints per candidate.
        constrs = model.getConstrs()
        start = 32 + 2 * 100
        assert row(model, constrs[start + 2]) == ({"x4_010": 1.0, "nx4_010": 1.0}, "=", 1.0)
        z = model.getVars()[33 + 2 * 34 + 2:][:32]
        candidates = list(c2w)

        def products(clause):
            i = candidates.index(clause)
            first = start + 3 + 3 * i
            return [row(model, c) for c in constrs[first:first + 3]], z[i].VarName, c2w[clause].VarName

        (upper, weight, lower), zi, wi = products(Clause([2]))
        assert upper == ({zi: 1.0}, "<", 10.0)
        assert weight == ({zi: 1.0, wi: -1.0}, "<", 0.0)
        assert lower == ({zi: 1.0, wi: -1.0}, ">", 0.0)
        (upper, _, lower), zi, wi = products(Clause([1, 3]))
        assert upper == ({zi: 1.0}, "<", 0.0)
        assert lower == ({zi: 1.0, wi: -1.0}, ">", -10.0)
        (upper, _, lower), zi, wi = products(Clause([1, 4]))
        assert upper == ({zi: 1.0, "x4_010": -10.0}, "<", 0.0)
        equality = row(model, constrs[start + 99])
        assert equality == ({**{v.VarName: 1.0 for v in z}, "Alpha": -1.0}, "=", 0.0)

    @pytest.mark.parametrize("changes, variables, constraints", [
        ({"max_auxs": 0}, 27, 42),
        ({"strict_gadget": False}, 47, 69),
        ({"max_auxs": 2}, 83, 122),
    ])
    def test_model_size(self, changes, variables, constraints):
        _, model, _, _ = built(**changes)
        assert (model.NumVars, model.NumConstrs) == (variables, constraints)

    # Refused before any candidate is generated or any model is made.
    @pytest.mark.parametrize("max_auxs", [60, 2000, 10**4, 10**30])
    def test_too_many_variables(self, max_auxs, recorded_clause):
        with pytest.raises(OverflowError, match="^too many variables to enumerate their interpretations$"):
            built(max_auxs=max_auxs, out_constr_family=[(recorded_clause, 2)])
        assert recorded_clause.generated == []

    def test_no_auxiliary_variable(self):
        _, model, _, _ = built(max_auxs=0)
        assert row(model, model.getConstrs()[-1]) == ({"sel[0]": 1.0}, "<", 0.0)

    def test_a_given_first_auxiliary_variable_stays(self):
        conf, model, _, _ = built(first_aux_var=7, expand_all=False)
        assert conf.first_aux_var == 7
        assert model.getVarByName("x7_000") is not None

    def test_integer_weights(self):
        _, model, c2w, alpha = built(float_weights=False)
        assert alpha.VType == gb.GRB.INTEGER
        assert {w.VType for w in c2w.values()} == {gb.GRB.SEMIINT}

    def test_objective(self):
        _, model, _, alpha = built()
        assert model.ModelSense == gb.GRB.MINIMIZE
        assert str(model.getObjective()) == str(gb.LinExpr(alpha))
        _, model, c2w, _ = built(minimize_alpha=False, out_constr_family=FAMILY + [(Clause, 1)])
        objective = model.getObjective()
        coefficients = {objective.getVar(i).VarName: objective.getCoeff(i) for i in range(objective.size())}
        assert coefficients == {**{w.VarName: 1.0 for w in c2w.values()}, "Alpha": -1.0}

    def test_candidates_evaluated_natively_or_not_give_the_same_model(self):
        def rows(kind):
            _, model, _, _ = built(out_constr_family=[(kind, 2), (kind, 1)], max_auxs=2)
            return [row(model, c) for c in model.getConstrs()]
        assert rows(Clause) == rows(SubClause)

    @pytest.mark.parametrize("changes, error", [
        ({"in_constr": Clause([])}, ValueError),  # no largest variable
        ({"max_auxs": None}, TypeError),
        ({"out_constr_family": [(Clause, 2, 1)]}, ValueError),
        ({"out_constr_family": [Clause]}, TypeError),
    ])
    def test_refused_settings(self, changes, error):
        with pytest.raises(error):
            built(**changes)


class Reached(Exception):
    pass


class Unevaluated(Clause):
    """An input clause that stops the model's build at its first truth value."""

    def get_truth_value(self, assignment):
        raise Reached


class TestSizeLimit:
    """The optimizer indexes variables and constraints with 32-bit signed
    integers: a larger model is refused before it is built."""

    LIMIT = "; the optimizer takes at most 2147483647 of each$"

    # The question of 62 variables is refused before any candidate is made.
    @pytest.mark.parametrize("expand_all, size", [
        (True, "4611686018427387905 variables and 11529215046068469760 constraints"),
        (False, "4611686018427387905 variables and 9223372036854775808 constraints"),
    ])
    def test_too_many_variables_for_the_optimizer(self, expand_all, size, recorded_clause):
        with pytest.raises(OverflowError, match=f"^the model would have at least {size}{self.LIMIT}"):
            GurobiPlovarix.generate(Clause(list(range(1, 62))), [(recorded_clause, 2), (recorded_clause, 1)],
                                    max_auxs=1, alpha_ub=10, expand_all=expand_all)
        assert recorded_clause.generated == []

    # 20 input positions, reified: each candidate adds 3 * 2^20 + 1 rows,
    # and 682 candidates make 683 rows more than the optimizer takes.
    def build_reified(self, candidates, copied_clause):
        return built(in_constr=Unevaluated(list(range(1, 21))), out_constr_family=[(copied_clause, candidates)],
                     max_auxs=0, expand_all=False)

    def test_too_many_candidates(self, copied_clause):
        with pytest.raises(OverflowError, match="^the model would have up to 1430258347 variables and "
                                                f"2147484330 constraints{self.LIMIT}"):
            self.build_reified(682, copied_clause)

    @pytest.mark.usefixtures("gurobi_solves")
    def test_a_model_just_below_the_limit_is_built(self, copied_clause):
        with pytest.raises(Reached):
            self.build_reified(681, copied_clause)


@pytest.mark.usefixtures("gurobi_solves")
class TestRestrictions:
    def test_at_least_prints_its_selectors_and_shares_them(self, capsys):
        c1, c2 = Clause([1, 2]), Clause([3])
        restrictions = [AtLeastStructureConstraint((c1, c2), 1), AtMostStructureConstraint((c2,), 0)]
        _, model, c2w, _ = built(out_structure_constrs=restrictions)
        printed = capsys.readouterr().out.splitlines()
        assert printed == ["[<gurobi.Var *Awaiting Model Update*>, <gurobi.Var *Awaiting Model Update*>] 1"]
        assert (model.NumVars, model.NumConstrs, model.NumGenConstrs) == (51, 72 + 2 + 2, 2)
        s1, s2 = model.getVars()[-2:]
        assert row(model, model.getConstrs()[72]) == ({c2w[c1].VarName: 1.0, s1.VarName: -0.1}, ">", 0.0)
        assert row(model, model.getConstrs()[-1]) == ({s2.VarName: 1.0}, "<", 0.0)

    @pytest.mark.parametrize("restrictions", [None, []])
    def test_none_or_empty_adds_nothing(self, restrictions, capsys):
        _, model, _, _ = built(out_structure_constrs=restrictions)
        assert (model.NumVars, model.NumConstrs) == (49, 72)
        assert capsys.readouterr().out == ""

    def test_an_unset_selector_keeps_its_constraint_out(self, capsys):
        # Without the weight of clause 1 the clause of literal 1 has no gadget.
        restriction = AtMostStructureConstraint((Clause([1]),), 0)
        assert generate(Clause([1]), [(Clause, 1)], max_auxs=0, out_structure_constrs=[restriction]) is None
        assert capsys.readouterr().out == "Gadget NOT FOUND\n"
        assert generate(Clause([1]), [(Clause, 1)], max_auxs=0).bounds == (0.0, 1.0)

    def test_a_set_selector_gives_at_least_eps(self):
        restriction = AtLeastStructureConstraint((Clause([-1]),), 1)
        gadget = generate(Clause([1]), [(Clause, 1)], max_auxs=0, out_structure_constrs=[restriction])
        assert gadget.bounds[1] == pytest.approx(1.1)
        assert [(w.weight, str(w.constraint)) for w in gadget.out_constrs] == [(0.1, "-1"), (1.1, "1")]

    def test_weighted_items_take_exactly_their_weight(self):
        items = (WeightedConstraint(2.0, Clause([1])), WeightedConstraint(2.0, Clause([-1])))
        gadget = generate(Clause([1]), [(Clause, 1)], max_auxs=0, strict_gadget=False,
                          out_structure_constrs=[AtMostStructureConstraint(items, 1)])
        assert gadget.bounds == (1.0, 2.0)
        assert [(w.weight, str(w.constraint)) for w in gadget.out_constrs] == [(2.0, "1")]

    @pytest.mark.parametrize("restriction, error", [
        (AtMostStructureConstraint((Clause([9]),), 1), KeyError),
        (AtMostStructureConstraint(("not a constraint",), 1), AttributeError),
        (object(), AttributeError),
    ])
    def test_refused_restrictions(self, restriction, error):
        with pytest.raises(error):
            built(out_structure_constrs=[restriction])


@pytest.mark.usefixtures("gurobi_solves")
class TestGenerate:
    @pytest.mark.parametrize("expand_all", [True, False])
    def test_three_literal_gadget_is_valid_and_strict(self, expand_all, capsys):
        gadget = generate(expand_all=expand_all)
        assert gadget.bounds == pytest.approx((2.5, 3.5))
        assert gadget.in_constr == Clause([1, 2, 3])
        assert gadget.show_assignment_values() == (True, True)
        candidates = list(built()[2])
        positions = [candidates.index(w.constraint) for w in gadget.out_constrs]
        assert positions == sorted(positions)
        assert all(type(w.weight) is float and w.weight >= 0.1 for w in gadget.out_constrs)
        assert gadget.beta == sum(w.weight for w in gadget.out_constrs)

    def test_integer_weights_give_a_whole_alpha(self, capsys):
        gadget = generate(float_weights=False)
        assert gadget.bounds == (3.0, 4.0)
        assert all(type(w.weight) is float and w.weight.is_integer() for w in gadget.out_constrs)
        assert gadget.show_assignment_values() == (True, True)

    def test_no_gadget(self, capsys):
        assert generate(alpha_ub=1) is None
        assert capsys.readouterr().out == "Gadget NOT FOUND\n"

    # The optimum of the three-literal question is alpha 3.5.
    def test_alpha_ub_just_below_the_optimum_gives_no_gadget(self, capsys):
        assert generate(alpha_ub=3.49) is None
        assert generate(alpha_ub=3.5).bounds == pytest.approx((2.5, 3.5))

    # The clause (1 or 2) at weight 2 is a valid gadget of itself with alpha
    # 2, but its falsifying assignment reaches 0, not alpha minus the gap.
    @pytest.mark.parametrize("expand_all", [True, False])
    @pytest.mark.parametrize("strict_gadget, status", [(True, gb.GRB.INFEASIBLE), (False, gb.GRB.OPTIMAL)])
    def test_a_valid_gadget_that_is_not_strict(self, strict_gadget, status, expand_all, capsys):
        gadget = Gadget(Clause([1, 2]), [WeightedConstraint(2.0, Clause([1, 2]))], bounds=(1.0, 2.0))
        assert gadget.show_assignment_values() == (True, False)
        model, c2w, alpha = GurobiPlovarix._generate_model(config(in_constr=Clause([1, 2]), expand_all=expand_all,
                                                                  strict_gadget=strict_gadget))
        for c, w in c2w.items():
            w.LB = w.UB = 2.0 if c == Clause([1, 2]) else 0.0
        model.Params.OutputFlag = 0
        model.Params.DualReductions = 0  # infeasible, not "infeasible or unbounded"
        model.optimize()
        assert model.Status == status

    # alpha_ub bounds what a selector at the integrality tolerance releases.
    @pytest.mark.parametrize("alpha_ub", [9223372036854775807, 1e5, 1e12])
    def test_an_alpha_ub_the_tolerance_cannot_serve_is_refused(self, alpha_ub, capsys):
        message = (f"^alpha_ub {alpha_ub} is too large for the integrality tolerance IntFeasTol 1e-05: "
                   "alpha_ub times IntFeasTol must stay below 1, so give an alpha_ub below 100000, "
                   "or a smaller IntFeasTol in gurobi_parameters$")
        with pytest.raises(ValueError, match=message):
            GurobiPlovarix.generate(Clause([1, 2, 3]), FAMILY, max_auxs=1, gurobi_output_flag=0,
                                    **({} if alpha_ub > 1e18 else {"alpha_ub": alpha_ub}))

    def test_reified_candidates_each_release_their_share(self, capsys):
        message = ("^alpha_ub 5000.0 is too large for the integrality tolerance IntFeasTol 1e-05: "
                   "alpha_ub times IntFeasTol times the 32 candidates reified must stay below 1, "
                   "so give an alpha_ub below 3125, or a smaller IntFeasTol in gurobi_parameters$")
        with pytest.raises(ValueError, match=message):
            generate(alpha_ub=5e3, expand_all=False)

    @pytest.mark.parametrize("alpha_ub, expand_all", [(5e4, True), (3e3, False)])
    def test_a_large_alpha_ub_served_finds_the_optimum(self, alpha_ub, expand_all, capsys):
        gadget = generate(alpha_ub=alpha_ub, decimal_precision=5, expand_all=expand_all)
        assert gadget.bounds == (2.5, 3.5)
        assert gadget.show_assignment_values() == (True, True)

    @pytest.mark.parametrize("settings, flag, threads, seed", [
        ({}, 1, 1, 0),
        ({"gurobi_output_flag": 0, "gurobi_threads": 2, "seed": 5}, 0, 2, 5),
    ])
    def test_solver_settings_on_the_model(self, settings, flag, threads, seed, capsys):
        compiler = spy()
        compiler.generate(Clause([1]), [(Clause, 1)], max_auxs=0, alpha_ub=10, **settings)
        model, = compiler.models
        assert (model.Params.OutputFlag, model.Params.Threads, model.Params.Seed) == (flag, threads, seed)

    def test_initial_solution_starts_every_weight(self):
        compiler = spy()
        start = Gadget(Clause([1]), [WeightedConstraint(1.5, Clause([1])), WeightedConstraint(0.5, Clause([1]))],
                       bounds=(0.5, 1.5))
        compiler.generate(Clause([1]), [(Clause, 1)], max_auxs=0, alpha_ub=10, gurobi_output_flag=0,
                          initial_solution=start)
        model, = compiler.models
        assert model.NumStart == 1
        # The later entry for a constraint wins; alpha and the selectors get no start.
        starts = {v.VarName: v.Start for v in model.getVars()}
        assert starts == {"Alpha": gb.GRB.UNDEFINED, "w1": 0.0, "w2": 0.5, "sel[0]": gb.GRB.UNDEFINED}

    def test_initial_solution_outside_the_candidates(self):
        start = Gadget(Clause([1]), [WeightedConstraint(1.0, Clause([5]))], bounds=(0, 1))
        with pytest.raises(KeyError):
            generate(Clause([1]), [(Clause, 1)], max_auxs=0, initial_solution=start)

    def test_callback_is_handed_to_the_solver(self):
        seen = set()
        generate(Clause([1]), [(Clause, 1)], max_auxs=0, gurobi_callback=lambda model, where: seen.add(where))
        assert gb.GRB.Callback.MIPSOL in seen

    @pytest.mark.parametrize("parameters", [None, {}])
    def test_no_parameters_print_nothing(self, parameters, capsys):
        generate(Clause([1]), [(Clause, 1)], max_auxs=0, gurobi_parameters=parameters)
        assert capsys.readouterr().out == ""

    def test_parameters_that_are_not_a_map(self, capsys):
        with pytest.raises(AttributeError):
            generate(gurobi_parameters=["Threads"])
        assert capsys.readouterr().out == "Executing with config:\n"


@pytest.mark.usefixtures("gurobi_solves")
class TestDefaultEnvironment:
    """Parameters set through generate stay for the whole process: each test has its own."""

    PREAMBLE = """
        import gurobipy as gb
        from plovarix import Clause, GurobiPlovarix
        def generate(**settings):
            return GurobiPlovarix.generate(Clause([1]), [(Clause, 1)], max_auxs=0, alpha_ub=10,
                                           gurobi_output_flag=0, **settings)
        gb.Model().dispose()  # the licence banner first
        print("---")
    """

    def run(self, python_child, code):
        """The lines the child prints after the banner, without the solver's own."""
        result = python_child(self.PREAMBLE + code)
        assert result.returncode == 0, result.stderr
        lines = result.stdout.split("---\n", 1)[1].splitlines()
        return [line for line in lines if not line.startswith("Set parameter")]

    def test_parameters_persist_for_later_models(self, python_child):
        lines = self.run(python_child, """
        print(generate(gurobi_parameters={"TimeLimit": 0.0, "MIPFocus": 1}))
        print(generate())
        model = gb.Model()
        print(model.Params.TimeLimit, model.Params.MIPFocus)
        """)
        assert lines == ["Executing with config:", "TimeLimit: 0.0", "MIPFocus: 1",
                         "Gadget NOT FOUND", "None", "Gadget NOT FOUND", "None", "0.0 1"]

    def test_secrets_print_masked_and_are_set_unchanged(self, python_child):
        lines = self.run(python_child, """
        for parameters in ({"wlstoken": "abc-123", "Threads": 1}, {"ServerPassword": "pw-1"},
                           {"CSAPISecret": "pw-2"}):
            try:
                generate(gurobi_parameters=parameters)
            except gb.GurobiError:
                print("refused")
        print(gb.getParamInfo("WLSToken")[2])
        """)
        assert lines == ["Executing with config:", "wlstoken: ********", "Threads: 1",
                         "Executing with config:", "ServerPassword: ********", "refused",
                         "Executing with config:", "CSAPISecret: ********", "refused", "abc-123"]

    def test_a_smaller_tolerance_serves_a_larger_alpha_ub(self, python_child):
        lines = self.run(python_child, """
        from plovarix import Clause, GurobiPlovarix
        for alpha_ub in (1e5, 1e9):
            try:
                gadget = GurobiPlovarix.generate(Clause([1, 2, 3]), [(Clause, 2), (Clause, 1)], max_auxs=1,
                                                 alpha_ub=alpha_ub, gurobi_output_flag=0,
                                                 gurobi_parameters={"IntFeasTol": 1e-9})
                print(gadget.bounds)
            except ValueError as e:
                print(e)
        """)
        assert lines == ["Executing with config:", "IntFeasTol: 1e-09", "(2.5, 3.5)",
                         "Executing with config:", "IntFeasTol: 1e-09",
                         "alpha_ub 1000000000.0 is too large for the integrality tolerance IntFeasTol 1e-09: "
                         "alpha_ub times IntFeasTol must stay below 1, so give an alpha_ub below 1e+09, "
                         "or a smaller IntFeasTol in gurobi_parameters"]

    def test_a_refused_parameter_stops_after_its_line(self, python_child):
        lines = self.run(python_child, """
        try:
            generate(gurobi_parameters={"MIPFocus": 2, "NoSuchParameter": 1, "Threads": 3})
        except gb.GurobiError as e:
            print("refused")
        model = gb.Model()
        print(model.Params.MIPFocus, model.Params.Threads)
        """)
        assert lines == ["Executing with config:", "MIPFocus: 2", "NoSuchParameter: 1", "refused", "2 0"]


class TestExtractGadget:
    @staticmethod
    def extract(values, precision, alpha=3.0):
        c2w = {Clause([i + 1]): types.SimpleNamespace(Xn=v) for i, v in enumerate(values)}
        conf = config(decimal_precision=precision)
        return GurobiPlovarix._extract_gadget(c2w, types.SimpleNamespace(Xn=alpha), conf)

    # Values are read at the precision: a weight that rounds below eps is dropped.
    @pytest.mark.parametrize("values, precision, kept", [
        ([1e-05, 0.0000096, 0.0000049, -1.0], 5, [(1e-05, "1"), (1e-05, "2")]),
        ([0.25, 0.26, 0.09, 0.1, 0.04], 1, [(0.2, "1"), (0.3, "2"), (0.1, "3"), (0.1, "4")]),
        ([0.09999999930001871, 0.9], 1, [(0.1, "1"), (0.9, "2")]),
        ([2, 0], 1, [(2.0, "1")]),
        ([0.01, 0.0], 1, []),
    ])
    def test_rounding_rules(self, values, precision, kept):
        gadget = self.extract(values, precision)
        assert [(w.weight, str(w.constraint)) for w in gadget.out_constrs] == kept
        assert all(type(w.weight) is float for w in gadget.out_constrs)
        assert gadget.beta == sum(w for w, _ in kept)

    @pytest.mark.parametrize("alpha, precision, bounds", [
        (2.9999999996, 1, (2.0, 3.0)),
        (5.99999999860004, 1, (5.0, 6.0)),
        (3.25, 1, (2.2, 3.2)),
        (3.2500001, 5, (2.25, 3.25)),
    ])
    def test_alpha_is_read_at_the_precision_of_the_weights(self, alpha, precision, bounds):
        gadget = self.extract([1.0], precision, alpha=alpha)
        assert gadget.bounds == bounds and all(type(b) is float for b in gadget.bounds)

    @pytest.mark.parametrize("values", [[0.0], [2.0]])
    def test_a_real_precision_is_refused(self, values):
        with pytest.raises(TypeError):
            self.extract(values, 1.0)


@pytest.mark.usefixtures("gurobi_solves")
class TestPairMaps:
    def test_pairs_in_order_with_their_names(self):
        with gb.Model() as model:
            x2gb = GurobiPlovarix._map_auxs_to_gurobi([4, 5], model, (1, 0))
            model.update()
            assert [v.VarName for v in model.getVars()] == ["x4_10", "nx4_10", "x5_10", "nx5_10"]
            assert list(x2gb) == [4, 5]
            assert [v.VarName for v in x2gb[4]] == ["nx4_10", "x4_10"]
            assert {v.VType for v in model.getVars()} == {gb.GRB.BINARY}
            assert [row(model, c) for c in model.getConstrs()] == [
                ({"x4_10": 1.0, "nx4_10": 1.0}, "=", 1.0), ({"x5_10": 1.0, "nx5_10": 1.0}, "=", 1.0)]

    def test_no_variables(self):
        with gb.Model() as model:
            assert GurobiPlovarix._map_auxs_to_gurobi([], model, (1,)) == {}
            model.update()
            assert (model.NumVars, model.NumConstrs) == (0, 0)

    def test_input_values_are_fixed(self):
        with gb.Model() as model:
            in_constr = Clause([1, -1, 2])
            assert in_constr.get_vars() == [1, 2, 1]
            x2gb = GurobiPlovarix._get_x2gb_and_fix_in_constr_value_tuple([1, 2], in_constr, (1, 1, 0), model)
            model.update()
            assert [v.VarName for v in x2gb[1]] == ["nx1_110", "x1_110"]
            # Variable 1 is fixed twice, both times to the value of its last position.
            assert [row(model, c) for c in model.getConstrs()[2:]] == [
                ({"x1_110": 1.0}, "=", 0.0), ({"x2_110": 1.0}, "=", 1.0), ({"x1_110": 1.0}, "=", 0.0)]

    @pytest.mark.parametrize("xvars, values", [([1], (0, 0)), ([1, 2], (0,))])
    def test_missing_pairs_or_values(self, xvars, values):
        with gb.Model() as model, pytest.raises(KeyError):
            GurobiPlovarix._get_x2gb_and_fix_in_constr_value_tuple(xvars, Clause([1, 2]), values, model)


@pytest.mark.usefixtures("gurobi_solves")
class TestBoundCheck:
    GADGET = Gadget(Clause([1, 2]), [WeightedConstraint(1.0, Clause([1, 3])),
                                     WeightedConstraint(1.0, Clause([2, -3]))], bounds=(1.0, 2.0))

    @pytest.mark.parametrize("values, expected", [
        ((0, 0), (1.0, 1.0)),
        ((1, 0), (0.0, 2.0)),
        ((1, 1), (0.0, 2.0)),
    ])
    def test_best_weight_for_one_input(self, values, expected):
        assert GurobiPlovarix._check_gadget_bounds_for_in_value_tuple(self.GADGET, values) == expected

    def test_agrees_with_the_exhaustive_check(self, capsys):
        gadget = generate()
        gadget.show_assignment_values()
        best = {}
        for line in capsys.readouterr().out.splitlines()[1:]:
            assignment, figures = line[1:].split(") ")
            values = tuple(int(v) for v in assignment.split(", ")[:3])
            best[values] = max(best.get(values, 0.0), float(figures.split()[1]))
        assert len(best) == 8
        for values, gain in best.items():
            loss, reached = GurobiPlovarix._check_gadget_bounds_for_in_value_tuple(gadget, values)
            assert (loss, reached) == pytest.approx((gadget.beta - gain, gain))

    @pytest.mark.parametrize("args", [(None,), (GADGET, True)])
    def test_verify_is_not_provided(self, args):
        with pytest.raises(NotImplementedError, match="^WIP$"):
            GurobiPlovarix.verify(*args)
