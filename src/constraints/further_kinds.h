// The kinds beyond Clause: conjunctions, at-most-one and parities.
#pragma once

#include "constraints/kinds.h"

namespace plovarix {

nb::object define_cnf(nb::handle constraint);
nb::object define_clauses(nb::handle constraint);
nb::object define_at_most(nb::handle constraint);
nb::object define_parity2(nb::handle constraint);
nb::object define_parity3(nb::handle constraint);
nb::object define_cut(nb::handle parity2);

}  // namespace plovarix
