// The pieces that plovarix.compilers.pb is initialised from, each defined in
// the file that bears its name.
#pragma once

#include "support/native_function.h"

namespace plovarix {

nb::object define_opb_stream();
nb::object define_interpretations(nb::handle module);
nb::object define_pb_plovarix();
nb::object define_pb_decision_plovarix();
nb::object define_pb_solver_wrapper();

}  // namespace plovarix
