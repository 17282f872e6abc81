// The settings of the PB back ends' generate, and their record _Config,
// whose construction checks them.
#pragma once

#include "compilers/settings.h"

namespace plovarix {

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
void check_seed_and_solver(const SettingValues &settings);

}  // namespace plovarix
