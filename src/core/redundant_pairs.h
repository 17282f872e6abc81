// The PB encoding's refinement lines: two candidates of the forms (p or q)
// and (p or not q), which together amount to p alone, are never both part
// of a gadget.
#pragma once

#include "core/literals.h"

#include <cstddef>
#include <utility>

namespace plovarix {

// Each such pair among `candidates` (the literals of each, by position) as
// its two positions, ascending; the pairs ascending, each once.
std::vector<std::pair<size_t, size_t>> redundant_pairs(const std::vector<Literals> &candidates);

}  // namespace plovarix
