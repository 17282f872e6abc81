// create_refinements: restrictions that keep redundant clause sets out of a
// gadget, each allowing all but one of its clauses.
#include "cli/cli.h"
#include "core/clause_sets.h"

namespace plovarix {

nb::object create_refinements(nb::handle options) {
    nb::list restrictions;
    if (!truthy(options.attr("refinement_constraints")))
        return restrictions;
    int64_t variables = int64_of(options.attr("input_clause_size") + options.attr("max_auxs"));
    nb::object clause = cli_name("Clause");
    nb::object at_most = cli_name("AtMostStructureConstraint");
    for (const ClauseSet &set : redundant_clause_sets(variables)) {
        nb::list clauses;
        for (const Literals &literals : set) {
            nb::list lits;
            for (int64_t lit : literals)
                lits.append(nb::int_(lit));
            clauses.append(clause(lits));
        }
        restrictions.append(at_most(nb::tuple(clauses), nb::int_(set.size() - 1)));
    }
    print_line("Num added cuts: " + std::to_string(nb::len(restrictions)));
    return restrictions;
}

}  // namespace plovarix
