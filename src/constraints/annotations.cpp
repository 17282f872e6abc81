/*
 * Builds the typing expressions that annotate the constraint classes by subscripting the objects
 * held in ConstraintTypes. The larger types are nested from the smaller ones, and the last three
 * methods pair them with parameter names. The members must be set before a call, since they are
 * read each time.
 */
#include "constraints/annotations.h"

namespace plovarix {

static nb::object int_type() { return nb::borrow(builtin<"int">()); }

nb::object ConstraintTypes::integer() const { return int_type(); }

nb::object ConstraintTypes::literals() const { return subscript(Iterable, int_type()); }

nb::object ConstraintTypes::variables() const { return subscript(Sequence, int_type()); }

nb::object ConstraintTypes::assignment() const {
    // Dict takes its key and value types as one tuple, as Dict[int, bool] does in Python.
    return subscript(Dict, nb::make_tuple(int_type(), nb::borrow(builtin<"bool">())));
}

nb::object ConstraintTypes::optional_assignment() const {
    return subscript(Optional, assignment());
}

nb::object ConstraintTypes::pair_map() const {
    // Clause.reify reads entry 1 of a variable's list as the term for its being true and entry 0
    // as the term for its negation.
    return subscript(Dict, nb::make_tuple(int_type(), subscript(List, solver_var())));
}

nb::object ConstraintTypes::model() const { return gb.attr("Model"); }

nb::object ConstraintTypes::solver_var() const { return gb.attr("Var"); }

nb::object ConstraintTypes::same_kind_list() const { return subscript(List, Self); }

Annotations ConstraintTypes::reify_types() const {
    return {{"var_mapping", pair_map()},
            {"model", model()},
            {"assignment", optional_assignment()},
            {"return", solver_var()}};
}

Annotations ConstraintTypes::truth_value_types() const {
    return {{"assignment", assignment()}, {"return", integer()}};
}

Annotations ConstraintTypes::generation_types() const {
    return {{"vars", variables()}, {"arity", integer()}, {"return", same_kind_list()}};
}

}  // namespace plovarix
