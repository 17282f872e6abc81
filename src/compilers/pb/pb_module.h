// The pieces that plovarix.compilers.pb is initialised from, each defined in
// the file that bears its name.
#pragma once

#include "support/native_function.h"

namespace plovarix {

// Declared types are kept as text: a shorthand for annotation entries.
inline std::pair<const char *, nb::object> declared(const char *name, const char *type) {
    return {name, nb::str(type)};
}

nb::object define_opb_stream();
nb::object define_interpretations(nb::handle module);
nb::object define_pb_plovarix();
nb::object define_pb_decision_plovarix();
nb::object define_pb_solver_wrapper();

}  // namespace plovarix
