// WeightedConstraint: one output constraint with its weight.
#include "gadgets/gadgets.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

nb::object format(nb::handle value, const char *spec) {
    return steal_checked(PyObject_Format(value.ptr(), nb::str(spec).ptr()));
}

// "2.00: 1 2\t(Clause)"
nb::object text(nb::handle self) {
    nb::object constraint = self.attr("constraint");
    std::string out = text_of(format(self.attr("weight"), "0.2f"));
    out += ": ";
    out += text_of(format(constraint, ""));
    out += "\t(";
    out += text_of(constraint.type().attr("__name__"));
    out += ")";
    return str_of(out);
}

}  // namespace

nb::object define_weighted_constraint() {
    return ClassBuilder("plovarix.gadgets", "WeightedConstraint")
        .doc("Represents a clause with an associated weight")
        .field("weight", "Union[int, float]")
        .field("constraint", "Constraint")
        .method({"__str__", {"self"}, text})
        .build_record(ClassBuilder::Record::frozen);
}

}  // namespace plovarix
