// WeightedConstraint: one output constraint with its weight.
#include "gadgets/gadgets.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

// "2.00: 1 2\t(Clause)"
nb::object text(nb::handle self) {
    // The name in brackets is that of the constraint's runtime type, so a subclass shows its own.
    // The weight is rounded to two decimals for display: 1.5 prints as 1.50.
    nb::object constraint = self.attr("constraint");
    std::string out = utf8_str(format(self.attr("weight"), "0.2f"));
    out += ": ";
    out += utf8_str(format(constraint, ""));
    out += "\t(";
    out += utf8_str(constraint.type().attr("__name__"));
    out += ")";
    return python_str(out);
}

}  // namespace

// Frozen, so a weight cannot be reassigned; scale_weights makes new instances instead.
nb::object define_weighted_constraint() {
    return ClassBuilder("plovarix.gadgets", "WeightedConstraint")
        .doc("Represents a clause with an associated weight")
        .field("weight", "Union[int, float]")
        .field("constraint", "Constraint")
        .method({"__str__", {"self"}, text})
        .build_record(ClassBuilder::Record::frozen);
}

}  // namespace plovarix
