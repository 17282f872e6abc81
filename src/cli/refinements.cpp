// create_refinements: restrictions that keep redundant clause sets out of a
// gadget, each allowing all but one of its clauses.
#include "cli/cli.h"

#include <algorithm>
#include <set>
#include <vector>

namespace plovarix {
namespace {

using Literals = std::vector<long long>;  // one clause, in the table's order
using ClauseSet = std::vector<Literals>;

// Equal clause sets, whatever the order of their clauses and literals.
ClauseSet canonical(ClauseSet set) {
    for (Literals &clause : set)
        std::sort(clause.begin(), clause.end());
    std::sort(set.begin(), set.end());
    return set;
}

// Every clause set, in the order of first production.
std::vector<ClauseSet> clause_sets(long long variables) {
    std::vector<ClauseSet> sets;
    std::set<ClauseSet> seen;
    auto produce = [&](ClauseSet set) {
        if (seen.insert(canonical(set)).second)
            sets.push_back(std::move(set));
    };
    for (long long x1 = 1; x1 <= variables; ++x1) {
        produce({{x1}, {-x1}});
        for (long long x2 = 1; x2 <= variables; ++x2) {
            if (x2 == x1)
                continue;
            for (long long p1 : {1, -1}) {
                for (long long p2 : {1, -1}) {
                    long long l1 = p1 * x1, l2 = p2 * x2;
                    produce({{l1, l2}, {-l1, l2}});
                    produce({{l1}, {l2}, {-l1, -l2}});
                    produce({{l1}, {l2}, {-l1, l2}});
                    produce({{l1}, {-l1, l2}, {l1, -l2}});
                    produce({{l1}, {l1, l2}, {-l1, -l2}});
                }
            }
        }
    }
    return sets;
}

}  // namespace

nb::object create_refinements(nb::handle options) {
    nb::list restrictions;
    if (!truthy(options.attr("refinement_constraints")))
        return restrictions;
    nb::object total = options.attr("input_clause_size") + options.attr("max_auxs");
    long long variables = PyLong_AsLongLong(total.ptr());
    if (variables == -1 && PyErr_Occurred())
        throw nb::python_error();

    nb::object clause = cli_name("Clause");
    nb::object at_most = cli_name("AtMostStructureConstraint");
    for (const ClauseSet &set : clause_sets(variables)) {
        nb::list clauses;
        for (const Literals &literals : set) {
            nb::list lits;
            for (long long lit : literals)
                lits.append(nb::int_(lit));
            clauses.append(clause(lits));
        }
        restrictions.append(at_most(nb::tuple(clauses), nb::int_(set.size() - 1)));
    }
    print_line("Num added cuts: " + std::to_string(nb::len(restrictions)));
    return restrictions;
}

}  // namespace plovarix
