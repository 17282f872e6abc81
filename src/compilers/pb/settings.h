// What both PB back ends do with the arguments of generate: the settings
// record _Config with its checks, and the checks that follow it.
#pragma once

#include "support/native_function.h"

namespace plovarix {

// The arguments of a back end's generate, by name.
struct GenerateArguments {
    nb::handle cls, in_constr, out_constr_family, out_structure_constrs, max_auxs, first_aux_var;
    nb::handle opb_dst_file;  // PbPlovarix only
    nb::handle pb_solver;
    nb::handle minimize_alpha, strict_gadget, alpha_lb, alpha_ub, alpha_gap, decimal_precision,
        float_weights, weights_lb, weights_ub, expand_all, seed, refine;
};
GenerateArguments generate_arguments(const Args &a, bool takes_opb_dst_file);

// generate's parameters with their defaults, their declared types (and
// its result's), and its documentation text.
Parameters generate_parameters(bool takes_opb_dst_file);
Annotations generate_annotations(bool takes_opb_dst_file);
const char *generate_doc(bool takes_opb_dst_file);

// cls._Config built from the arguments of the same names; its checks run.
nb::object settings_record(const GenerateArguments &g);
// Then: the warning about a seed, and the refusal of a missing solver.
void check_seed_and_solver(const GenerateArguments &g);

// The record class _Config of the back end `owner`.
nb::object define_settings_record(const char *owner);

}  // namespace plovarix
