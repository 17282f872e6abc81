// The settings of the PB back ends' generate, and their record _Config,
// whose construction checks them.
#pragma once

#include "compilers/settings.h"

#include <array>
#include <string_view>

namespace plovarix {

inline constexpr const char *kFamilyType = "List[Tuple[Type[Constraint], int]]";
inline constexpr const char *kRestrictionsType =
    "Optional[List[Union[AtMostStructureConstraint, AtLeastStructureConstraint]]]";

// The settings of PbDecisionPlovarix; PbPlovarix takes opb_dst_file, too.
inline constexpr Setting kDecisionSettings[] = {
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

inline constexpr Setting kInstanceFile = {"opb_dst_file", "Optional[Union[str, PathLike]]", none,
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

inline constexpr auto kOptimisingSettings = inserted(kDecisionSettings, "pb_solver", kInstanceFile);

enum class PbBackend {
    optimising,  // PbPlovarix, which also takes opb_dst_file
    decision,    // PbDecisionPlovarix
};

SettingsTable pb_settings(PbBackend backend);
// The back end's generate, with `body` reading the table of `backend`.
FunctionSpec pb_generate_spec(PbBackend backend, NativeBody body);

// The record class _Config of the back end `owner`.
nb::object define_pb_settings_record(const char *owner);

// After the record: the warning about a seed, and the refusal of a
// missing solver.
void check_seed_and_solver(nb::handle seed, nb::handle pb_solver);

}  // namespace plovarix
