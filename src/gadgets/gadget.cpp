// Gadget: an input constraint, its weighted output constraints, the two
// bounds and beta, the sum of the weights.
#include "gadgets/gadgets.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

const char *const kDoc =
    "Represents a compiled gadget for a constraint.\n"
    "\n"
    "Attributes:\n"
    "    in_constr: the input constraint that the gadget replaces\n"
    "    out_constrs: the output constraints, each with its weight\n"
    "    bounds: the total weight allowed when in_constr is falsified, and\n"
    "        the total weight reached when it is satisfied\n"
    "    beta: the sum of all the weights";

const char *const kDocCheck =
    "Checks the gadget by an exhaustive enumeration of all the interpretations\n"
    "of its variables, printing one row per interpretation.\n"
    "\n"
    "This method should be used only for small problem instances.\n"
    "\n"
    "Returns:\n"
    "    A tuple of two values: True if it is a gadget, and True if it is a\n"
    "    strict gadget.";

// The __init__ that dataclasses generates ends by calling __post_init__, so a new gadget gets its
// beta here. The call goes through the attribute, so a subclass that overrides update_beta has its
// own version run.
void construction_step(nb::handle self) { self.attr("update_beta")(); }

// Sums from the integer 0, so integer weights give an integer beta and a float weight makes it a
// float: weights 1, 2 and 0.5 give 3.5, and an empty out_constrs gives 0. Beta is a stored value
// that does not follow the list, so run this again after changing out_constrs.
void update_beta(nb::handle self) {
    self.attr("beta") = nb::int_(0);
    for (nb::handle weighted : self.attr("out_constrs")) {
        nb::object beta = self.attr("beta");
        beta += weighted.attr("weight");
        self.attr("beta") = beta;
    }
}

// Builds a new gadget and leaves self as it was; the constraint objects are shared by both. With
// weights 1 and 2, bounds (2, 3) and factor 2, the result has weights 2 and 4, bounds (4, 6) and,
// computed during its construction, beta 6.
nb::object scale_weights(nb::handle self, nb::handle factor) {
    nb::handle weighted_class = gadget_classes().weighted_constraint;
    nb::list scaled;
    for (nb::handle weighted : self.attr("out_constrs"))
        scaled.append(weighted_class(factor * weighted.attr("weight"), weighted.attr("constraint")));
    nb::object bounds = self.attr("bounds");
    nb::object low = bounds[0] * factor, high = bounds[1] * factor;
    // The stored class is called, not the type of self, so scaling an instance of a subclass gives
    // a plain Gadget.
    return nb::handle(gadget_classes().gadget)(self.attr("in_constr"), scaled,
                                               nb::arg("bounds") = nb::make_tuple(low, high));
}

void show(nb::handle self) {
    print_line("Input: " + utf8_str(self.attr("in_constr")));
    print_line("Gadget:");
    for (nb::handle weighted : self.attr("out_constrs"))
        print_line(utf8_str(weighted));
    print_line("Sat_gadget_bounds: " + utf8_str(self.attr("bounds")));
    print_line("Beta " + utf8_str(self.attr("beta")));
}

void add_all(nb::handle set, nb::handle items) {
    for (nb::handle item : items)
        check_status(PySet_Add(set.ptr(), item.ptr()));
}

// Collects into a set first, so a shared variable is listed once: an input over 1 and 2 with
// outputs over 1, 3 and 2, 3 gives three variables.
nb::object get_xvars(nb::handle self) {
    nb::object variables = steal_checked(PySet_New(nullptr));
    add_all(variables, self.attr("in_constr").attr("get_vars")());
    for (nb::handle weighted : self.attr("out_constrs"))
        add_all(variables, weighted.attr("constraint").attr("get_vars")());
    return list_of(variables);
}

}  // namespace

nb::object define_gadget() {
    // The order of the fields is the order of the constructor's parameters. beta has init=False,
    // so it is not one of them and gets its value in __post_init__. The record must stay mutable,
    // because update_beta assigns to self.
    return ClassBuilder("plovarix.gadgets", "Gadget")
        .doc(kDoc)
        .field("in_constr", "Constraint")
        .field("out_constrs", "List[WeightedConstraint]")
        .field("bounds", "Tuple[Union[int, float], Union[int, float]]")
        .field("beta", "Union[int, float]",
               import_from("dataclasses", "field")(nb::arg("init") = false))
        .instance_attributes({"beta"})
        .method({"__post_init__", {"self"}, construction_step})
        .method({"update_beta", {"self"}, update_beta})
        .method({"scale_weights", {"self", "factor"}, scale_weights, nullptr,
                 {{"factor", python_str("float")}}})
        .method({"show", {"self"}, show, "Pretty printing of a gadget to stdout"})
        .method({"get_xvars", {"self"}, get_xvars})
        .method({"show_assignment_values", {"self"}, show_assignment_values, kDocCheck})
        .build_record(ClassBuilder::Record::mutable_);
}

}  // namespace plovarix
