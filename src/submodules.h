// The six submodules that live in this library, and the import hook that
// leads the interpreter to them.
#pragma once

#include "support/python.h"

namespace plovarix {

// Each submodule's initialisation, run on the module object the import
// system made for it.
void init_constraints(nb::handle module);
void init_gadgets(nb::handle module);
void init_compilers(nb::handle module);
void init_gurobi(nb::handle module);
void init_pb(nb::handle module);
void init_cli(nb::handle module);

// The package and each submodule are initialised once per process: native
// code keeps the classes they define for the whole process (see
// constraints/kind_registry.h), and a second initialisation would take them
// from the objects of the first. Raises the ImportError for `name`.
[[noreturn]] void refuse_second_import(const char *name);

// For the same reason only the main interpreter may import them: raises the
// ImportError for `name` in any other.
void refuse_subinterpreter(const char *name);

// Put the finder of plovarix.* submodules on sys.meta_path (replacing one an
// earlier, failed import of the package left), and take it away again.
void install_submodule_finder(nb::handle package);
void remove_submodule_finder();

}  // namespace plovarix
