// Initialisation of the package plovarix.compilers: the structure
// restrictions that callers hand to a back end.
#include "compilers/stopping.h"
#include "submodules.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

std::string restriction_doc(const char *bound, const char *abbreviation) {
    return std::string("Represents a restriction stating that ") + bound +
           " K constraints\n"
           "appear with a specific weight.\n"
           "\n"
           "Attributes:\n"
           "    constraints: the constraints involved in the " +
           abbreviation +
           "\n"
           "    k: The bound of the restriction";
}

// Builds one frozen record class. With "at most" and "AMK", its doc says "stating that at most K
// constraints" and "the constraints involved in the AMK".
nb::object define_restriction(const char *name, const char *bound, const char *abbreviation) {
    // A named local keeps the characters behind c_str() alive until build_record has returned.
    std::string doc = restriction_doc(bound, abbreviation);
    return ClassBuilder("plovarix.compilers", name)
        .doc(doc.c_str())
        .field("constraints", "Tuple[Union[Constraint, WeightedConstraint], ...]")
        .field("k", "int")
        .build_record(ClassBuilder::Record::frozen);
}

}  // namespace

void init_compilers(nb::handle m) {
    m.attr("dataclasses") = import("dataclasses");
    // The field type "Tuple[Union[Constraint, WeightedConstraint], ...]" is given as text, so
    // evaluating it in this module's namespace needs these two names, and the two classes imported
    // below, as module attributes.
    for (const char *name : {"Tuple", "Union"})
        m.attr(name) = import_from("typing", name);
    m.attr("Constraint") = import_from("plovarix.constraints", "Constraint");
    m.attr("WeightedConstraint") = import_from("plovarix.gadgets", "WeightedConstraint");
    m.attr("AtMostStructureConstraint") = define_restriction("AtMostStructureConstraint", "at most", "AMK");
    m.attr("AtLeastStructureConstraint") = define_restriction("AtLeastStructureConstraint", "at least", "ALK");
    park_other_compiles_at_exit();
}

}  // namespace plovarix
