/*
 * Works out which variables a gadget may use and which constraints over them are candidates, and
 * refuses questions too large to index. The variables come first, as inputs followed by freshly
 * numbered auxiliaries; each kind in the family then generates constraints over a variable list,
 * gathered into one flat list. The size check stands apart and works on counts alone.
 */
#include "compilers/candidates.h"

#include "constraints/truth_table.h"

namespace plovarix {

GadgetVariables gadget_variables(nb::handle config) {
    GadgetVariables v;
    v.inputs = list_of(config.attr("in_constr").attr("get_vars")());
    if (config.attr("first_aux_var").is_none()) {
        // With inputs 1, 2, 3 and max_auxs 2, the first auxiliary is 4 and the list is 4, 5.
        nb::object largest = builtin<"max">()(v.inputs);
        config.attr("first_aux_var") = largest + nb::int_(1);
    }
    nb::object first = config.attr("first_aux_var");
    nb::object max_auxs = config.attr("max_auxs");
    // A range holds no elements, so even a huge max_auxs costs nothing before the check below.
    nb::object offsets = builtin<"range">()(max_auxs);
    if (max_auxs > nb::int_(kMaxPositions))
        refuse_too_many_positions();
    for (nb::handle offset : offsets)
        v.auxiliaries.append(first + offset);
    v.all = list_of(v.inputs);
    v.all.extend(v.auxiliaries);
    return v;
}

nb::list candidate_constraints(nb::handle family, nb::handle variables) {
    nb::list constrs;
    for (nb::handle item : family) {
        auto [kind, arity] = unpack<2>(item);
        constrs.attr("extend")(kind.attr("gen_constraints_from_vars")(variables, arity));
    }
    return constrs;
}

void refuse_oversized(const char *built, const char *reader, QuestionSize size, Counted counted) {
    if (size.fits())
        return;
    const char *bound = counted == Counted::before_candidates ? " at least " : " up to ";
    raise(PyExc_OverflowError, std::string(built) + " would have" + bound + count_text(size.variables) +
                                   " variables and " + count_text(size.constraints) + " constraints; " +
                                   reader + " takes at most " + count_text(kMostIndexed) + " of each");
}

}  // namespace plovarix
