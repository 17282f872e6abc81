// The kinds beyond Clause: conjunctions, at-most-one and parities.
#pragma once

#include "constraints/kinds.h"

namespace plovarix {

// What a further kind defines, in the order of its class body; equality and
// hash follow the rule every kind shares.
struct KindOperations {
    NativeBody text;
    NativeBody reify;  // (x2gb, gb_model, assignment=None)
    NativeBody get_arity;
    NativeBody get_vars;
    NativeBody get_truth_value;
    NativeBody gen_constraints_from_vars;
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
