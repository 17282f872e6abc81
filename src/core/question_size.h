// How many variables and constraints the model or instance of one gadget
// question would have, counted before anything is built. The optimizer
// indexes both with 32-bit signed integers, and PB solvers read an
// instance's header counts the same way: neither takes more than
// kMostIndexed of either.
#pragma once

#include <cstdint>
#include <string>

namespace plovarix {

constexpr uint64_t kMostIndexed = 2147483647;  // 2^31 - 1

// Wide enough for 2^62 interpretations times any number of candidates.
using Count = unsigned __int128;

struct QuestionSize {
    Count variables, constraints;
    bool fits() const { return variables <= kMostIndexed && constraints <= kMostIndexed; }
};

// p input positions and m auxiliary variables (p + m at most 62), and n
// candidates.
struct QuestionShape {
    unsigned inputs, auxiliaries;
    uint64_t candidates;
};

// The MIP model, restrictions aside (a few rows per item of the caller's
// own lists). Every input assignment is counted as needing its equality,
// as in a strict gadget; otherwise only the satisfying ones do, so the
// count is an upper bound. With E = 2^p:
//   expand_all: variables 1 + n + E * 2^m
//               constraints n + 2^(p+m) + E * (2^m + 1)
//   reified:    variables 1 + n + E * (2m + 2n)
//               constraints n + 2^(p+m) + E * (m + 3n + 1)
// (alpha, the weights, their "EO" rows, the upper bounds; then per input
// assignment its selectors, their bounds and count, or its m variable
// pairs with their sums, per candidate the product z, at most one binary
// of the candidate's reification as a clause makes, the three product
// rows, and the equality. A clause's reification also adds two indicator
// constraints, which are not rows and fewer than the product rows.)
QuestionSize mip_model_size(QuestionShape shape, bool expand_all);

// The PB instance, as its header counts it, with W = max(0, alpha + 1)
// weights per candidate, A = 1 when alpha is chosen by the solver (its
// indicators, block "C1") and 0 when fixed, and R refinement lines:
//   variables A * W + n * W + 2^(p+m)
//   constraints A + n + 2 * 2^(p+m) + 2^p + R
QuestionSize pb_instance_size(QuestionShape shape, bool alpha_is_variable, int64_t alpha,
                              uint64_t refinement_lines);

// Decimal digits of `value`.
std::string count_text(Count value);

}  // namespace plovarix
