// The kinds beyond Clause: conjunctions, at-most-one and parities.
#pragma once

#include "support/python.h"

namespace plovarix {

// What a further kind defines, in the order of its class body; equality and
// hash follow the rule every kind shares.
struct KindOperations {
    nb::object (*text)(nb::handle self);
    nb::object (*reify)(nb::handle self, nb::handle x2gb, nb::handle gb_model, nb::handle assignment);
    nb::object (*get_arity)(nb::handle self);
    nb::object (*get_vars)(nb::handle self);
    nb::object (*get_truth_value)(nb::handle self, nb::handle assignment);
    nb::object (*gen_constraints_from_vars)(nb::handle cls, nb::handle vars, nb::handle arity);
};
nb::object define_kind(nb::handle base, const char *name, const char *doc,
                       const KindOperations &operations);

nb::object define_cnf(nb::handle constraint);
nb::object define_clauses(nb::handle constraint);
nb::object define_at_most(nb::handle constraint);
nb::object define_parity2(nb::handle constraint);
nb::object define_parity3(nb::handle constraint);
nb::object define_cut(nb::handle parity2);

}  // namespace plovarix
