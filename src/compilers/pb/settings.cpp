#include "compilers/pb/settings.h"

#include "compilers/pb/pb_module.h"
#include "compilers/candidates.h"
#include "support/class_builder.h"

#include <cstdint>
#include <string>

namespace plovarix {

namespace {
constexpr const char *kFamilyType = "List[Tuple[Type[Constraint], int]]";
constexpr const char *kRestrictionsType =
    "Optional[List[Union[AtMostStructureConstraint, AtLeastStructureConstraint]]]";
}  // namespace

GenerateArguments generate_arguments(const Args &a, bool takes_opb_dst_file) {
    GenerateArguments g;
    size_t i = 0;
    for (nb::handle *arg : {&g.cls, &g.in_constr, &g.out_constr_family, &g.out_structure_constrs,
                            &g.max_auxs, &g.first_aux_var})
        *arg = a[i++];
    g.opb_dst_file = takes_opb_dst_file ? a[i++] : nb::none();
    for (nb::handle *arg : {&g.pb_solver, &g.minimize_alpha, &g.strict_gadget, &g.alpha_lb, &g.alpha_ub,
                            &g.alpha_gap, &g.decimal_precision, &g.float_weights, &g.weights_lb,
                            &g.weights_ub, &g.expand_all, &g.seed, &g.refine})
        *arg = a[i++];
    return g;
}

Parameters generate_parameters(bool takes_opb_dst_file) {
    nb::object none = nb::none(), yes = nb::bool_(true), no = nb::bool_(false);
    nb::object largest_bound = nb::int_(INT64_MAX);
    Parameters out = {"cls", "in_constr", "out_constr_family", {"out_structure_constrs", none},
                      {"max_auxs", none}, {"first_aux_var", none}};
    if (takes_opb_dst_file)
        out.push_back({"opb_dst_file", none});
    out.insert(out.end(), {{"pb_solver", none}, "*", {"minimize_alpha", yes}, {"strict_gadget", yes},
                           {"alpha_lb", nb::float_(0.0)}, {"alpha_ub", largest_bound},
                           {"alpha_gap", nb::float_(1.0)}, {"decimal_precision", nb::int_(5)},
                           {"float_weights", yes}, {"weights_lb", nb::float_(0.0)},
                           {"weights_ub", largest_bound}, {"expand_all", yes}, {"seed", none},
                           {"refine", no}});
    return out;
}

Annotations generate_annotations(bool takes_opb_dst_file) {
    Annotations out = {
        declared("in_constr", "Constraint"),
        declared("out_constr_family", kFamilyType),
        declared("out_structure_constrs", kRestrictionsType),
        declared("max_auxs", "Optional[int]"),
        declared("first_aux_var", "Optional[int]"),
    };
    if (takes_opb_dst_file)
        out.push_back(declared("opb_dst_file", "Optional[Union[str, PathLike]]"));
    for (auto [name, type] : {std::pair{"pb_solver", "Optional[PbSolverWrapper]"},
                              {"minimize_alpha", "bool"}, {"strict_gadget", "bool"}, {"alpha_lb", "float"},
                              {"alpha_ub", "float"}, {"alpha_gap", "float"}, {"decimal_precision", "int"},
                              {"float_weights", "bool"}, {"weights_lb", "float"}, {"weights_ub", "float"},
                              {"expand_all", "bool"}, {"seed", "Optional[int]"}, {"refine", "bool"},
                              {"return", "Optional[Gadget]"}})
        out.push_back(declared(name, type));
    return out;
}

const char *generate_doc(bool takes_opb_dst_file) {
    static const std::string common =
        "Compile a gadget for a constraint with a PB solver.\n"
        "\n"
        "Args:\n"
        "    in_constr: the input constraint\n"
        "    out_constr_family: the kinds and arities of the candidate output\n"
        "        constraints\n"
        "    out_structure_constrs: restrictions on the output constraints\n"
        "    max_auxs: the number of auxiliary variables\n"
        "    first_aux_var: the first auxiliary variable; the largest input\n"
        "        variable plus 1 when None\n"
        "    minimize_alpha: minimize alpha (otherwise beta minus alpha)\n"
        "    strict_gadget: ask for a strict gadget\n"
        "    alpha_lb: lower bound on alpha\n"
        "    alpha_ub: upper bound on alpha\n"
        "    alpha_gap: gap between the two bounds of the gadget\n"
        "    decimal_precision: decimal digits kept of a solution\n"
        "    float_weights: allow real weights (otherwise integer weights)\n"
        "    weights_lb: lower bound on the weights\n"
        "    weights_ub: upper bound on the weights\n"
        "    expand_all: expand the interpretations of the auxiliary variables\n"
        "    seed: the random seed\n"
        "    refine: add the refinement restrictions to the encoding\n"
        "    pb_solver: the solver\n";
    static const std::string returns =
        "\n"
        "Returns:\n"
        "    An optimal gadget if found, None otherwise";
    static const std::string with_file =
        common + "    opb_dst_file: where the instance file is saved, a temporary file\n"
                 "        when None\n" + returns;
    static const std::string without_file = common + returns;
    return (takes_opb_dst_file ? with_file : without_file).c_str();
}


nb::object settings_record(const GenerateArguments &g) {
    return g.cls.attr("_Config")(
        nb::arg("in_constr") = g.in_constr, nb::arg("out_constr_family") = g.out_constr_family,
        nb::arg("out_structure_constrs") = g.out_structure_constrs,
        nb::arg("minimize_alpha") = g.minimize_alpha, nb::arg("strict_gadget") = g.strict_gadget,
        nb::arg("max_auxs") = g.max_auxs, nb::arg("first_aux_var") = g.first_aux_var,
        nb::arg("alpha_lb") = g.alpha_lb, nb::arg("alpha_ub") = g.alpha_ub,
        nb::arg("alpha_gap") = g.alpha_gap, nb::arg("decimal_precision") = g.decimal_precision,
        nb::arg("float_weights") = g.float_weights, nb::arg("weights_lb") = g.weights_lb,
        nb::arg("weights_ub") = g.weights_ub, nb::arg("expand_all") = g.expand_all,
        nb::arg("refine") = g.refine);
}

void check_seed_and_solver(const GenerateArguments &g) {
    if (!g.seed.is_none())
        warn_user("Seed is not yet supported");
    if (!truthy(g.pb_solver))
        raise(PyExc_Exception, "Missing pb solver");
}

namespace {

[[noreturn]] void refuse(const char *message) { raise(PyExc_ValueError, message); }

bool above(nb::handle value, long bound) { return truthy(compare(value, nb::int_(bound), Py_GT)); }

// The construction checks, in order; the first that fails ends construction.
nb::object check(const Args &a) {
    nb::handle self = a[0];
    if (truthy(self.attr("float_weights")))
        refuse("Float weights not supported for a PbGenerator");
    if (above(self.attr("alpha_lb"), 0))
        refuse("Alpha LB currently not supported in PbGenerator");
    nb::object alpha_ub = self.attr("alpha_ub");
    nb::object whole = steal_checked(PyNumber_Long(alpha_ub.ptr()));
    if (truthy(compare(whole, alpha_ub, Py_NE)))
        refuse("Expected an integer value for alpha_ub for the PB generator");
    self.attr("alpha_ub") = whole;
    if (above(self.attr("weights_lb"), 0))
        refuse("Weights LB currently not supported in PbGenerator");
    if (!truthy(self.attr("minimize_alpha")))
        refuse("Only minimize_alpha is supported in PbGenerator");
    if (!truthy(self.attr("strict_gadget")))
        refuse("Only strict_gadget is supported in PbGenerator");
    if (truthy(compare(self.attr("alpha_gap"), nb::int_(1), Py_NE)))
        refuse("Only alpha_gap=1 is supported in PbGenerator");
    if (truthy(self.attr("out_structure_constrs")))
        refuse("Output restrictions not supported yet");
    return nb::none();
}

}  // namespace

nb::object define_settings_record(const char *owner) {
    return ClassBuilder("plovarix.compilers.pb", std::string(owner) + "._Config")
        .field("in_constr", "Constraint")
        .field("out_constr_family", kFamilyType)
        .field("out_structure_constrs", kRestrictionsType)
        .field("max_auxs", "Optional[int]")
        .field("first_aux_var", "Optional[int]")
        .field("minimize_alpha", "bool")
        .field("strict_gadget", "bool")
        .field("alpha_lb", "float")
        .field("alpha_ub", "float")
        .field("alpha_gap", "float")
        .field("decimal_precision", "int")
        .field("float_weights", "bool")
        .field("weights_lb", "float")
        .field("weights_ub", "float")
        .field("expand_all", "bool")
        .field("refine", "bool")
        .instance_attributes({"alpha_ub"})
        .method({"__post_init__", {"self"}, check})
        .property({"eps", {"self"}, settings_eps, nullptr, {declared("return", "float")}})
        .build_record(/*frozen=*/false);
}

}  // namespace plovarix
