// Initialisation of plovarix.gadgets.
#include "gadgets/gadgets.h"
#include "submodules.h"
#include "support/class_builder.h"

namespace plovarix {

// The table is a function-local static that holds null pointers until init_gadgets fills it, so
// scale_weights depends on that having run.
GadgetClasses &gadget_classes() {
    static GadgetClasses classes;
    return classes;
}

// zip stops at the shorter sequence, and a repeated variable keeps its last value.
nb::object get_assignment(nb::handle variables, nb::handle values) {
    nb::dict assignment;
    for (nb::handle pair : builtin<"zip">()(variables, values))
        assignment[pair[0]] = pair[1];
    return assignment;
}

void init_gadgets(nb::handle m) {
    for (const char *module : {"dataclasses", "itertools", "math"})
        m.attr(module) = import(module);
    for (const char *name : {"List", "Tuple", "Union", "Any"})
        m.attr(name) = import_from("typing", name);
    m.attr("Constraint") = import_from("plovarix.constraints", "Constraint");
    define_function(m, {"_get_assignment", {"variables", "values"}, get_assignment});

    nb::object weighted = define_weighted_constraint();
    m.attr("WeightedConstraint") = weighted;
    nb::object gadget = define_gadget();
    m.attr("Gadget") = gadget;

    // Stored after both definitions succeeded, so a failure above leaves the table untouched.
    // release hands each reference over to the table.
    GadgetClasses &classes = gadget_classes();
    Py_XSETREF(classes.weighted_constraint, weighted.release().ptr());
    Py_XSETREF(classes.gadget, gadget.release().ptr());
}

}  // namespace plovarix
