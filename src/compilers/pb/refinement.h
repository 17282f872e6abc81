// The refinement restrictions: two candidates of the forms (p or q) and
// (p or not q), which together amount to p alone, are never both part of a
// gadget.
#pragma once

#include "support/python.h"

#include <utility>
#include <vector>

namespace plovarix {

// Each such pair as its two candidate positions, ascending; the pairs
// ascending, each once.
std::vector<std::pair<size_t, size_t>> refinement_restrictions(nb::handle constrs);

}  // namespace plovarix
