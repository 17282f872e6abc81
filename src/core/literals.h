// Literals as plain numbers: a variable, negated by a minus sign.
#pragma once

#include <cstdint>
#include <vector>

namespace plovarix {

// The literals of one clause, in an order the user of the list gives.
using Literals = std::vector<int64_t>;

}  // namespace plovarix
