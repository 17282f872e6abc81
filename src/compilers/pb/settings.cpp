// The settings of the PB back ends and the checks of their record.
#include "compilers/pb/settings.h"

#include "support/class_builder.h"

#include <array>
#include <string_view>

namespace plovarix {
namespace {

constexpr const char *kFamilyType = "List[Tuple[Type[Constraint], int]]";
constexpr const char *kRestrictionsType =
    "Optional[List[Union[AtMostStructureConstraint, AtLeastStructureConstraint]]]";

// The settings of PbDecisionPlovarix; PbPlovarix takes opb_dst_file, too.
constexpr Setting kDecisionSettings[] = {
    shared("in_constr", "the input constraint"),
    shared("out_constr_family", kFamilyType, "the kinds and arities of the candidate output\nconstraints"),
    shared("out_structure_constrs", kRestrictionsType, "restrictions on the output constraints"),
    shared("max_auxs", "the number of auxiliary variables"),
    shared("first_aux_var", "the first auxiliary variable; the largest input\nvariable plus 1 when None"),
    {"pb_solver", "Optional[PbSolverWrapper]", none, "the solver", Placement::generate, Passing::positional,
     /*doc_rank=*/1},
    shared("minimize_alpha", "minimize alpha (otherwise beta minus alpha)"),
    shared("strict_gadget", "ask for a strict gadget"),
    shared("alpha_lb", "lower bound on alpha"),
    shared("alpha_ub", "upper bound on alpha"),
    shared("alpha_gap", "gap between the two bounds of the gadget"),
    shared("decimal_precision", "decimal digits kept of a solution"),
    shared("float_weights", "allow real weights (otherwise integer weights)"),
    shared("weights_lb", "lower bound on the weights"),
    shared("weights_ub", "upper bound on the weights"),
    shared("expand_all", "expand the interpretations of the auxiliary variables"),
    shared("seed", "the random seed"),
    {"refine", "bool", no, "add the refinement restrictions to the encoding", Placement::record,
     Passing::keyword},
};

constexpr Setting kInstanceFile = {"opb_dst_file", "Optional[Union[str, PathLike]]", none,
                                   "where the instance file is saved, a temporary file\nwhen None",
                                   Placement::generate, Passing::positional, /*doc_rank=*/2};

// `table` with `added` in front of the setting named `before`.
template <size_t N>
consteval std::array<Setting, N + 1> inserted(const Setting (&table)[N], std::string_view before, Setting added) {
    std::array<Setting, N + 1> out{};
    size_t at = 0;
    for (const Setting &setting : table) {
        if (before == setting.name)
            out[at++] = added;
        out[at++] = setting;
    }
    return out;
}

constexpr auto kOptimisingSettings = inserted(kDecisionSettings, "pb_solver", kInstanceFile);

[[noreturn]] void refuse(const char *message) { raise(PyExc_ValueError, message); }

bool above(nb::handle value, long bound) { return truthy(compare(value, nb::int_(bound), Py_GT)); }

// The construction checks, in order; the first that fails ends construction.
void check(nb::handle self) {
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
}

void add_checks(ClassBuilder &record) {
    record.instance_attributes({"alpha_ub"}).method({"__post_init__", {"self"}, check});
}

}  // namespace

SettingsTable pb_settings(PbBackend backend) {
    if (backend == PbBackend::optimising)
        return kOptimisingSettings;
    return kDecisionSettings;
}

FunctionSpec pb_generate_spec(PbBackend backend, NativeBody body) {
    return generate_spec(pb_settings(backend), body, "Compile a gadget for a constraint with a PB solver.");
}

void check_seed_and_solver(const SettingValues &settings) {
    if (!settings["seed"].is_none())
        warn_user("Seed is not yet supported");
    if (!truthy(settings["pb_solver"]))
        raise(PyExc_Exception, "Missing pb solver");
}

nb::object define_pb_settings_record(const char *owner) {
    return define_settings_record(kDecisionSettings, "plovarix.compilers.pb", owner, add_checks);
}

}  // namespace plovarix
