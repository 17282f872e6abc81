import dataclasses
import inspect
import math

import pytest

from plovarix import AtMostStructureConstraint, Clause, PbPlovarix
from plovarix.compilers import pb
from plovarix.compilers.pb import PbDecisionPlovarix

BACKENDS = [PbPlovarix, PbDecisionPlovarix]
VALID = dict(in_constr=Clause([1]), out_constr_family=[(Clause, 1)], out_structure_constrs=None,
             max_auxs=0, first_aux_var=None, minimize_alpha=True, strict_gadget=True, alpha_lb=0.0,
             alpha_ub=9223372036854775807, alpha_gap=1.0, decimal_precision=5, float_weights=False,
             weights_lb=0.0, weights_ub=9223372036854775807, expand_all=True, refine=False)


def record(backend, **fields):
    return backend._Config(**{**VALID, **fields})


@pytest.fixture(params=BACKENDS, ids=lambda b: b.__name__)
def backend(request):
    return request.param


@pytest.mark.parametrize("fields, message", [
    (dict(float_weights=True), "Float weights not supported for a PbGenerator"),
    (dict(float_weights=True, alpha_lb=2, alpha_ub=2.5), "Float weights not supported for a PbGenerator"),
    (dict(alpha_lb=0.5), "Alpha LB currently not supported in PbGenerator"),
    (dict(alpha_ub=7.5), "Expected an integer value for alpha_ub for the PB generator"),
    (dict(alpha_ub=-2.5), "Expected an integer value for alpha_ub for the PB generator"),
    (dict(weights_lb=1), "Weights LB currently not supported in PbGenerator"),
    (dict(minimize_alpha=False), "Only minimize_alpha is supported in PbGenerator"),
    (dict(minimize_alpha=False, out_structure_constrs=[AtMostStructureConstraint((), 1)]),
     "Only minimize_alpha is supported in PbGenerator"),
    (dict(strict_gadget=False), "Only strict_gadget is supported in PbGenerator"),
    (dict(alpha_gap=2.0), "Only alpha_gap=1 is supported in PbGenerator"),
    (dict(alpha_gap="1"), "Only alpha_gap=1 is supported in PbGenerator"),
    (dict(out_structure_constrs=[AtMostStructureConstraint((), 1)]), "Output restrictions not supported yet"),
])
def test_refused_settings(backend, fields, message):
    with pytest.raises(ValueError) as caught:
        record(backend, **fields)
    assert str(caught.value) == message


@pytest.mark.parametrize("fields", [
    dict(alpha_lb=-3), dict(weights_lb=0), dict(alpha_gap=1), dict(alpha_gap=True),
    dict(out_structure_constrs=[]), dict(weights_ub=3, expand_all=False, decimal_precision=0),
])
def test_accepted_settings(backend, fields):
    conf = record(backend, **fields)
    for name, value in fields.items():
        assert getattr(conf, name) == value


@pytest.mark.parametrize("given, stored", [(7.0, 7), (9223372036854775807, 9223372036854775807), (10**30, 10**30)])
def test_alpha_ub_is_stored_as_an_integer(given, stored):
    conf = record(PbPlovarix, alpha_ub=given)
    assert conf.alpha_ub == stored and type(conf.alpha_ub) is int


@pytest.mark.parametrize("fields, error", [
    (dict(alpha_lb="0"), TypeError),
    (dict(weights_lb=None), TypeError),
    (dict(alpha_ub=None), TypeError),
    (dict(alpha_ub=math.inf), OverflowError),
    (dict(alpha_ub=math.nan), ValueError),
])
def test_values_the_checks_cannot_test_fail_with_the_interpreters_error(fields, error):
    with pytest.raises(error):
        record(PbPlovarix, **fields)


@pytest.mark.parametrize("precision, eps", [(5, 1e-05), (0, 1.0), (2, 0.01)])
def test_eps(precision, eps):
    conf = record(PbPlovarix, decimal_precision=precision)
    assert conf.eps == eps
    conf.decimal_precision = 1
    assert conf.eps == 0.1


def test_each_back_end_has_its_own_mutable_record(backend):
    cls = backend._Config
    assert PbPlovarix._Config is not PbDecisionPlovarix._Config
    assert cls.__qualname__ == f"{backend.__name__}._Config"
    assert [f.name for f in dataclasses.fields(cls)] == list(VALID)
    assert all(f.default is dataclasses.MISSING for f in dataclasses.fields(cls))
    assert cls.__annotations__["alpha_ub"] == "float"
    conf = record(backend)
    conf.first_aux_var = 4
    assert conf.first_aux_var == 4
    with pytest.raises(TypeError):
        cls(*list(VALID.values())[:-1])


def generate_parameters(backend):
    return inspect.signature(backend.generate).parameters


def test_generate_signatures():
    expected = ["in_constr", "out_constr_family", "out_structure_constrs", "max_auxs", "first_aux_var",
                "opb_dst_file", "pb_solver", "minimize_alpha", "strict_gadget", "alpha_lb", "alpha_ub",
                "alpha_gap", "decimal_precision", "float_weights", "weights_lb", "weights_ub", "expand_all",
                "seed", "refine"]
    optimising = generate_parameters(PbPlovarix)
    assert list(optimising) == expected
    assert list(generate_parameters(PbDecisionPlovarix)) == [n for n in expected if n != "opb_dst_file"]
    keyword_only = [n for n, p in optimising.items() if p.kind is inspect.Parameter.KEYWORD_ONLY]
    assert keyword_only == expected[7:]
    defaults = {n: p.default for n, p in optimising.items()}
    assert defaults["alpha_ub"] == defaults["weights_ub"] == 2**63 - 1
    assert type(defaults["alpha_ub"]) is int and type(defaults["alpha_lb"]) is float
    assert (defaults["minimize_alpha"], defaults["float_weights"], defaults["refine"]) == (True, True, False)
    assert defaults["decimal_precision"] == 5 and defaults["alpha_gap"] == 1.0


@pytest.mark.parametrize("call", [
    lambda: PbDecisionPlovarix.generate(Clause([1]), [], opb_dst_file="f.opb"),
    lambda: PbPlovarix.generate(Clause([1]), [], None, None, None, None, None, True),
    lambda: PbPlovarix.generate(Clause([1])),
])
def test_calls_outside_the_signature_are_type_errors(call, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(TypeError):
        call()
    assert list(tmp_path.iterdir()) == []


def test_documentation(backend):
    doc = inspect.getdoc(backend.generate)
    assert doc.startswith("Compile a gadget")
    assert doc.endswith("An optimal gadget if found, None otherwise")
    assert ("opb_dst_file: where the instance file is saved" in doc) == (backend is PbPlovarix)
    assert PbPlovarix.__doc__ == "Compiles optimal gadgets using a Pseudo Boolean solver"
    assert PbDecisionPlovarix.__doc__ == \
        "Compiles an optimal gadget using iterative SAT/UNSAT queries to a PB solver."


def test_module_contents_in_order():
    names = list(vars(pb))
    own = ["_Term", "_Interpretation", "_OpbStream", "_interpretations", "PbPlovarix",
           "PbDecisionPlovarix", "PbSolverResult", "PbSolverWrapper"]
    assert [n for n in names if n in own] == own
    assert names.index("Constraint") < names.index("_Term")
    assert [n for n in vars(PbPlovarix) if not n.startswith("__")] == [
        "_Config", "generate", "_generate", "_to_opb", "_interpret_solution"]
    assert pb.__doc__ is None
    assert pb._Term == pb.Tuple[int, str]
