// The command line: `python -m plovarix.cli sat-to-max2sat ...`.
#pragma once

#include "support/native_function.h"

namespace plovarix {

// A name the module binds, read when it is needed, as module globals are.
inline nb::object cli_name(const char *name) { return import_from("plovarix.cli", name); }

// parse_args(args=None): the options record with `compiler_params`.
nb::object parse_args(nb::handle args);
// main(args=None): one compile from parsing to printing.
void cli_main(nb::handle args);
// create_refinements(args): the refinement restrictions of the options.
nb::object create_refinements(nb::handle options);

}  // namespace plovarix
