// The redundant clause sets of the command line's refinement restrictions:
// sets of clauses of one and two literals over the variables 1 to n of
// which a gadget needs never take all.
#pragma once

#include "core/literals.h"

namespace plovarix {

using ClauseSet = std::vector<Literals>;

// Every such set over the variables 1 to `variables`, each once (whatever
// the order of its clauses and literals), in the order of first production.
std::vector<ClauseSet> redundant_clause_sets(int64_t variables);

}  // namespace plovarix
