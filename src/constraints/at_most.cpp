// AtMost: at most one of its literals is true.
#include "constraints/clause.h"
#include "constraints/further_kinds.h"
#include "constraints/shared_operations.h"

namespace plovarix {
namespace {

// Decided literal by literal, so a partial assignment's verdict follows the
// order of the relation.
nb::object get_truth_value(nb::handle self, nb::handle assignment) {
    int count_true = 0, count_undef = 0;
    for (nb::handle lit : relation_of(self)) {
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
    return define_kind(constraint, "AtMost", "Represents that at most one of its literals is true.",
                       {.text = literals_text,
                        .reify = reifies_to_none,
                        .get_arity = literal_count,
                        .get_vars = literal_variables,
                        .get_truth_value = get_truth_value,
                        .gen_constraints_from_vars = generates_none});
}

}  // namespace plovarix
