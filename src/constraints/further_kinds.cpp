/*
 * Assembles a constraint class from a table of native operations, adding the equality and hash
 * that the kinds share.
 */
#include "constraints/further_kinds.h"

#include "constraints/shared_operations.h"
#include "support/class_builder.h"

namespace plovarix {

// No __init__ is defined, so construction comes from `base`. The parameters of reify are named
// x2gb and gb_model here but var_mapping and model in Clause, so code that handles mixed kinds
// must pass them by position, as cnf_reify does.
nb::object define_kind(nb::handle base, const char *name, const char *doc,
                       const KindOperations &op) {
    return ClassBuilder("plovarix.constraints", name)
        .base(base)
        .doc(doc)
        .method({"__str__", {"self"}, op.text})
        .method({"reify", {"self", "x2gb", "gb_model", {"assignment", nb::none()}}, op.reify})
        .method({"get_arity", {"self"}, op.get_arity})
        .method({"get_vars", {"self"}, op.get_vars})
        .method({"get_truth_value", {"self", "assignment"}, op.get_truth_value})
        .class_method({"gen_constraints_from_vars", {"cls", "vars", "arity"},
                       op.gen_constraints_from_vars})
        .method({"__eq__", {"self", "other"}, same_kind_equals})
        .method({"__hash__", {"self"}, kind_and_relation_hash})
        .build();
}

}  // namespace plovarix
