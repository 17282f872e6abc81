// The record GurobiPlovarix._Config.
#include "compilers/gurobi/gurobi.h"
#include "compilers/gurobi/settings.h"

namespace plovarix {

// Reads the table that generate_spec also reads, so both follow one edit.
nb::object define_config() {
    return define_settings_record(kGurobiSettings, "plovarix.compilers.gurobi", "GurobiPlovarix");
}

}  // namespace plovarix
