// Constraint: the abstract constraint every kind derives from.
#include "constraints/constraint.h"

#include "constraints/shared_docs.h"
#include "support/class_builder.h"

#include <utility>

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

// Stores the relation as given, without a copy or a check. A kind with rules for its relation
// applies them before calling this, as Clause does when it freezes its literals and refuses 0.
void init(nb::handle self, nb::handle relation) { self.attr("relation") = relation; }

// An abstract operation of N parameters.
template <size_t... I>
constexpr auto abstract_operation(std::index_sequence<I...>) {
    return +[](decltype((void) I, nb::handle())...) { raise(PyExc_NotImplementedError); };
}
// N has to match the parameter names in the spec, self or cls included: 1 for get_arity, 4 for
// reify with its optional assignment.
template <size_t N>
constexpr auto not_implemented = abstract_operation(std::make_index_sequence<N>());

}  // namespace

// With abc.ABC as base, the class cannot be instantiated until a kind overrides every abstract
// operation. The bodies still run when an override calls up to them, and then raise
// NotImplementedError.
nb::object define_constraint(const ConstraintTypes &t, nb::handle abc_base) {
    std::string reify = reify_doc("Constraint is True");
    return ClassBuilder("plovarix.constraints", "Constraint")
        .base(abc_base)
        .doc(kDoc)
        .instance_attributes({"relation"})
        .method({"__init__", {"self", "relation"}, init, nullptr, {{"relation", t.Any}}})
        .abstract_method({"get_arity", {"self"}, not_implemented<1>, kDocGetArity,
                          {{"return", t.integer()}}})
        .abstract_method({"get_vars", {"self"}, not_implemented<1>, kDocGetVars,
                          {{"return", t.variables()}}})
        .abstract_method({"reify",
                          {"self", "var_mapping", "model", {"assignment", nb::none()}},
                          not_implemented<4>,
                          reify.c_str(),
                          t.reify_types()})
        .abstract_class_method({"gen_constraints_from_vars",
                                {"cls", "vars", "arity"},
                                not_implemented<3>,
                                kDocGenConstraints,
                                t.generation_types()})
        .abstract_method({"get_truth_value", {"self", "assignment"}, not_implemented<2>,
                          kDocGetTruthValue,
                          t.truth_value_types()})
        .abstract_method({"__eq__", {"self", "other"}, not_implemented<2>})
        .abstract_method({"__hash__", {"self"}, not_implemented<1>})
        .build();
}

}  // namespace plovarix
