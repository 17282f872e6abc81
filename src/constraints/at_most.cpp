// AtMost: at most one of its literals is true.
#include "constraints/further_kinds.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

// Decided literal by literal, so a partial assignment's verdict follows the
// order of the relation.
nb::object get_truth_value(const Args &a) {
    nb::handle assignment = a[1];
    int count_true = 0, count_undef = 0;
    for (nb::handle lit : relation_of(a[0])) {
        int tv = lit_truth_value(lit, assignment[absolute(lit)]);
        if (tv == 1)
            ++count_true;
        else if (tv == 2)
            ++count_undef;
        if (count_true > 1)
            return nb::int_(0);
        if (count_true >= 1 && count_undef >= 1)
            return nb::int_(2);
    }
    return nb::int_(1);
}

}  // namespace

nb::object define_at_most(nb::handle constraint) {
    return ClassBuilder("plovarix.constraints", "AtMost")
        .base(constraint)
        .doc("Represents that at most one of its literals is true.")
        .method({"__str__", {"self"}, literals_text})
        .method({"reify", {"self", "x2gb", "gb_model", {"assignment", nb::none()}}, gives_none})
        .method({"get_arity", {"self"}, literal_count})
        .method({"get_vars", {"self"}, literal_variables})
        .method({"get_truth_value", {"self", "assignment"}, get_truth_value})
        .class_method({"gen_constraints_from_vars", {"cls", "vars", "arity"}, gives_none})
        .method({"__eq__", {"self", "other"}, same_kind_equals})
        .method({"__hash__", {"self"}, kind_and_relation_hash})
        .build();
}

}  // namespace plovarix
