// Constraint: the abstract constraint every kind derives from.
#include "constraints/constraint.h"

#include "support/class_builder.h"

namespace plovarix {
namespace {

const char *const kDoc =
    "Represents a constraint in a gadget, both for input and output constriants.\n"
    "\n"
    "Args:\n"
    "    relation: a metastructure that defines the constraint\n"
    "\n"
    "Attributes:\n"
    "    relation: a metastructure that defines the constraint";

nb::object init(const Args &a) {
    a[0].attr("relation") = a[1];
    return nb::none();
}

nb::object not_implemented(const Args &) { raise(PyExc_NotImplementedError); }

}  // namespace

nb::object define_constraint(const ConstraintTypes &t, nb::handle abc_base) {
    std::string reify = reify_doc("Constraint is True");
    return ClassBuilder("plovarix.constraints", "Constraint")
        .base(abc_base)
        .doc(kDoc)
        .instance_attributes({"relation"})
        .method({"__init__", {"self", "relation"}, init, nullptr, {{"relation", t.Any}}})
        .abstract_method({"get_arity", {"self"}, not_implemented, kDocGetArity,
                          {{"return", t.integer()}}})
        .abstract_method({"get_vars", {"self"}, not_implemented, kDocGetVars,
                          {{"return", t.variables()}}})
        .abstract_method({"reify",
                          {"self", "var_mapping", "model", {"assignment", nb::none()}},
                          not_implemented,
                          reify.c_str(),
                          t.reify_types()})
        .abstract_class_method({"gen_constraints_from_vars",
                                {"cls", "vars", "arity"},
                                not_implemented,
                                kDocGenConstraints,
                                t.generation_types()})
        .abstract_method({"get_truth_value", {"self", "assignment"}, not_implemented,
                          kDocGetTruthValue,
                          t.truth_value_types()})
        .abstract_method({"__eq__", {"self", "other"}, not_implemented})
        .abstract_method({"__hash__", {"self"}, not_implemented})
        .build();
}

}  // namespace plovarix
