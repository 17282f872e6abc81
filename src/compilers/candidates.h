// What every back end derives from its settings record before it encodes a
// question: the gadget's variables and its candidate output constraints.
#pragma once

#include "core/question_size.h"
#include "support/native_function.h"

namespace plovarix {

struct GadgetVariables {
    nb::list inputs;       // the input constraint's get_vars(), in its order
    nb::list auxiliaries;  // first_aux_var, first_aux_var + 1, ... (max_auxs of them)
    nb::list all;          // the inputs, then the auxiliaries
};

// Reads in_constr, first_aux_var and max_auxs of `config`; a first_aux_var
// of None becomes the largest input variable plus 1, stored in the record.
// More auxiliary variables than can be enumerated are refused before they
// are listed.
GadgetVariables gadget_variables(nb::handle config);

// For each (kind, arity) of `family`, in order, the constraints that
// kind.gen_constraints_from_vars(variables, arity) gives, in their order.
nb::list candidate_constraints(nb::handle family, nb::handle variables);

// An overflow error naming the size when `size` does not fit, `built` being
// "the model" or "the instance" and `reader` what indexes it. Counted before
// the candidates exist, the size is what the variables alone make, so the
// question would have at least that; counted with them, at most.
enum class Counted { before_candidates, with_candidates };
void refuse_oversized(const char *built, const char *reader, QuestionSize size, Counted counted);

}  // namespace plovarix
