import abc
import inspect
import typing

import gurobipy as gb
import pytest

import plovarix.constraints as constraints
from plovarix.constraints import Clause, Constraint


class Plain(Constraint):
    """A kind that defines every abstract operation through the base class."""

    def get_arity(self):
        return Constraint.get_arity(self)

    def get_vars(self):
        return Constraint.get_vars(self)

    def reify(self, var_mapping, model, assignment=None):
        return Constraint.reify(self, var_mapping, model, assignment)

    @classmethod
    def gen_constraints_from_vars(cls, vars, arity):
        return super().gen_constraints_from_vars(vars, arity)

    def get_truth_value(self, assignment):
        return Constraint.get_truth_value(self, assignment)

    def __eq__(self, other):
        return Constraint.__eq__(self, other)

    def __hash__(self):
        return Constraint.__hash__(self)


class TestConstraint:
    def test_is_abstract(self):
        assert type(Constraint) is abc.ABCMeta
        with pytest.raises(TypeError, match="abstract"):
            Constraint([1])

    def test_a_complete_kind_stores_the_relation_itself(self):
        relation = [1, 2]
        assert Plain(relation).relation is relation
        assert Plain(None).relation is None

    def test_a_kind_without_equality_cannot_be_constructed(self):
        class NoEquality(Plain):
            __eq__ = Constraint.__eq__
        with pytest.raises(TypeError, match="__eq__"):
            NoEquality([1])

    @pytest.mark.parametrize("call", [
        lambda c: c.get_arity(),
        lambda c: c.get_vars(),
        lambda c: c.reify({}, None),
        lambda c: c.get_truth_value({}),
        lambda c: c == c,
        lambda c: hash(c),
        lambda c: Constraint.gen_constraints_from_vars([1], 1),
    ])
    def test_abstract_operations_raise_without_message(self, call):
        with pytest.raises(NotImplementedError) as info:
            call(Plain([1]))
        assert info.value.args == ()

    def test_documentation_and_declared_types(self):
        assert Constraint.__doc__.startswith(
            "Represents a constraint in a gadget, both for input and output constriants.")
        assert "relation: a metastructure that defines the constraint" in Constraint.__doc__
        reify = Constraint.reify
        assert reify.__doc__.splitlines()[1].strip() == \
            "the constraint, i.e, b == 1 iff Constraint is True"
        assert reify.__annotations__ == {
            "var_mapping": typing.Dict[int, typing.List[gb.Var]],
            "model": gb.Model,
            "assignment": typing.Optional[typing.Dict[int, bool]],
            "return": gb.Var,
        }
        assert Constraint.gen_constraints_from_vars.__func__.__isabstractmethod__
        assert Constraint.get_truth_value.__annotations__["return"] is int

    def test_module_binds_its_names(self):
        public = {name for name in vars(constraints) if not name.startswith("__")}
        assert {"itertools", "Any", "Dict", "List", "Sequence", "Optional", "Iterable",
                "Self", "gb", "ABC", "abstractmethod", "Constraint", "Clause"} <= public
        assert constraints.gb is gb

    # A typing module without Self, as before 3.11.
    WITHOUT_SELF = """
        import sys, types, typing
        class NoSelf(types.ModuleType):
            def __getattr__(self, name):
                if name == "Self":
                    raise AttributeError(name)
                return getattr(typing, name)
        sys.modules["typing"] = NoSelf("typing")
    """

    def test_self_comes_from_typing_extensions_where_typing_lacks_it(self, python_child):
        result = python_child(self.WITHOUT_SELF + """
        import typing_extensions
        import plovarix.constraints as c
        print(c.Self is typing_extensions.Self)
        """)
        assert result.stdout.strip() == "True", result.stderr

    def test_import_fails_when_no_module_has_self(self, python_child):
        result = python_child(self.WITHOUT_SELF + """
        sys.modules["typing_extensions"] = None
        try:
            import plovarix
        except ImportError as e:
            print(type(e).__name__, e.name)
        """)
        assert result.stdout.strip() == "ModuleNotFoundError typing_extensions", result.stderr


class TestClause:
    @pytest.mark.parametrize("given, listed", [
        ([1, 2, 3], [1, 2, 3]),
        (list(range(1, 11)), list(range(1, 11))),
        ([-1, 2], [2, -1]),
        ([1, -2], [1, -2]),
        ([-1, -3], [-3, -1]),
        ([2, 9], [9, 2]),
        ([9, 2], [9, 2]),
        ([3, 11], [11, 3]),
        ([11, 3], [3, 11]),
        ([1, 1, 2], [1, 2]),
        ([], []),
    ])
    def test_lists_literals_in_set_order(self, given, listed):
        clause = Clause(given)
        assert isinstance(clause.relation, frozenset)
        assert list(clause.relation) == listed
        assert str(clause) == repr(clause) == " ".join(map(str, listed))
        assert clause.get_vars() == [abs(lit) for lit in listed]
        assert clause.get_arity() == len(listed)

    def test_both_literals_of_a_variable(self):
        clause = Clause([1, -1])
        assert clause.get_arity() == 2 and clause.get_vars() == [1, 1]
        assert [clause.get_truth_value(a) for a in ({1: 0}, {1: 1}, {1: 2}, {})] == [1, 1, 2, 2]

    def test_equality_and_hash_ignore_listing_order(self):
        assert Clause([3, 11]) == Clause([11, 3])
        assert hash(Clause([3, 11])) == hash(Clause([11, 3]))
        assert Clause([1, 1, 2]) == Clause([2, 1])
        assert Clause([1]) != Clause([-1])

    @pytest.mark.parametrize("other", [1, "1", None, frozenset({1})])
    def test_never_equal_to_other_types(self, other):
        assert (Clause([1]) == other) is False
        assert (Clause([1]) != other) is True

    def test_equality_tests_the_receivers_class(self):
        class Sub(Clause):
            pass
        assert Clause([1, 2]).__eq__(Sub([1, 2])) is True
        assert Sub([1, 2]).__eq__(Clause([1, 2])) is False

    @pytest.mark.parametrize("relation, error, message", [
        ([0, 1], ValueError, "Clause has literal 0"),
        ([1, 0.0], ValueError, "Clause has literal 0"),
        ([False], ValueError, "Clause has literal 0"),
        (5, TypeError, None),
        ([[1]], TypeError, None),
    ])
    def test_refused_relations(self, relation, error, message):
        with pytest.raises(error) as info:
            Clause(relation)
        if message:
            assert info.value.args == (message,)

    def test_items_need_not_be_integers(self):
        clause = Clause(["a"])
        assert str(clause) == "a" and clause.get_arity() == 1
        with pytest.raises(TypeError):
            clause.get_vars()

    @pytest.mark.parametrize("assignment, value", [
        ({1: 0, 2: 1}, 0),
        ({1: 1}, 1),
        ({1: 0, 2: 0}, 1),
        ({1: 0}, 2),
        ({1: 0, 2: 2}, 2),
    ])
    def test_truth_values(self, assignment, value):
        assert Clause([1, -2]).get_truth_value(assignment) == value

    def test_truth_value_edges(self):
        assert Clause([3]).get_truth_value({3: 5}) == 0
        assert all(Clause([]).get_truth_value(a) == 0 for a in ({}, {1: 1}))

    @pytest.mark.parametrize("lit, value, result", [
        (-3, 0, 1), (-3, 1, 0), (3, 1, 1), (3, 0, 0), (3, 2, 2), (-3, 2, 2), (3, 5, 0),
        (0, 1, 0), (0, 2, 2), (3, True, 1), (3, 1.0, 1),
    ])
    def test_literal_truth_value(self, lit, value, result):
        assert Clause.get_lit_truth_value(lit, value) == result

    def test_generates_all_clauses_in_order(self):
        generated = Clause.gen_constraints_from_vars([1, 2, 3], 2)
        assert [sorted(c.relation) for c in generated] == [
            sorted(lits) for lits in ([-1, -2], [-1, 2], [1, -2], [1, 2], [-1, -3], [-1, 3],
                                      [1, -3], [1, 3], [-2, -3], [-2, 3], [2, -3], [2, 3])]
        assert [str(c) for c in generated] == [
            "-1 -2", "2 -1", "1 -2", "1 2", "-3 -1", "3 -1", "1 -3", "1 3",
            "-3 -2", "3 -2", "2 -3", "2 3"]
        assert [str(c) for c in Clause.gen_constraints_from_vars([4, 7], 1)] == \
            ["-4", "4", "-7", "7"]

    @pytest.mark.parametrize("vars, arity, texts", [
        ([1, 2], 0, [""]),
        ([1, 2], 3, []),
        ([5, 5], 2, ["-5", "-5 5", "-5 5", "5"]),
    ])
    def test_generation_edges(self, vars, arity, texts):
        assert [str(c) for c in Clause.gen_constraints_from_vars(vars, arity)] == texts

    @pytest.mark.parametrize("vars, arity, error", [
        ([1, 2], -1, ValueError),
        ([1, 2], 1.0, TypeError),
        ({1, 2}, 1, TypeError),
        ([0, 1], 1, ValueError),
        # Too many sign patterns to list: refused, never counted wrong.
        (list(range(1, 64)), 63, ValueError),
        (list(range(1, 65)), 64, ValueError),
        (list(range(1, 67)), 66, ValueError),
    ])
    def test_generation_failures(self, vars, arity, error):
        with pytest.raises(error):
            Clause.gen_constraints_from_vars(vars, arity)

    def test_generation_builds_the_calling_class(self):
        class Sub(Clause):
            pass
        assert {type(c) for c in Sub.gen_constraints_from_vars([1, 2], 1)} == {Sub}

    def test_behaves_like_a_python_class(self):
        assert Clause.get_vars.__qualname__ == "Clause.get_vars"
        assert Clause.get_vars.__module__ == "plovarix.constraints"
        assert Clause.__doc__.startswith("Represents a disjunction of literals.")
        assert Clause.get_lit_truth_value.__doc__ == "Evaluates a literal under an assignment."
        assert str(inspect.signature(Clause.reify)) == "(self, var_mapping, model, assignment=None)"
        assert Clause(relation=[1]) == Clause([1])

    @pytest.mark.parametrize("call, message", [
        (lambda: Clause(), "missing 1 required positional argument: 'relation'"),
        (lambda: Clause([1], [2]), "takes 2 positional arguments but 3 were given"),
        (lambda: Clause(rel=[1]), "got an unexpected keyword argument 'rel'"),
        (lambda: Clause([1], relation=[1]), "got multiple values for argument 'relation'"),
    ])
    def test_argument_errors(self, call, message):
        with pytest.raises(TypeError, match=message):
            call()
