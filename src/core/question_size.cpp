/*
 * Evaluates closed formulas for the size of a model or instance in 128-bit arithmetic, so that
 * large powers of two and their multiples can be compared with the limit without wrapping at 64
 * bits.
 */
#include "core/question_size.h"

namespace plovarix {

QuestionSize mip_model_size(QuestionShape shape, bool expand_all) {
    Count n = shape.candidates, m = shape.auxiliaries;
    Count extensions = Count(1) << shape.auxiliaries;
    Count inputs = Count(1) << shape.inputs;
    Count rows = inputs * extensions;
    if (expand_all)
        return {1 + n + rows, n + rows + inputs * (extensions + 1)};
    return {1 + n + inputs * (2 * m + 2 * n), n + rows + inputs * (m + 3 * n + 1)};
}

QuestionSize pb_instance_size(QuestionShape shape, bool alpha_is_variable, int64_t alpha,
                              uint64_t refinement_lines) {
    Count n = shape.candidates, a = alpha_is_variable;
    // A negative alpha leaves no weights; widening before adding 1 keeps the largest int64_t from
    // overflowing.
    Count weights = alpha < 0 ? 0 : Count(alpha) + 1;
    Count inputs = Count(1) << shape.inputs;
    Count interpretations = inputs << shape.auxiliaries;
    return {a * weights + n * weights + interpretations,
            a + n + 2 * interpretations + inputs + refinement_lines};
}

std::string count_text(Count value) {
    std::string digits;
    // Digits come out lowest first and are reversed at the end; testing after the first round
    // turns zero into "0".
    do {
        digits += char('0' + int(value % 10));
        value /= 10;
    } while (value != 0);
    return {digits.rbegin(), digits.rend()};
}

}  // namespace plovarix
