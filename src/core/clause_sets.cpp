/*
 * Builds fixed clause patterns for single variables and for ordered pairs of distinct variables
 * under all four sign choices, and keeps a set only when its sorted form is new.
 */
#include "core/clause_sets.h"

#include <algorithm>
#include <set>

namespace plovarix {
namespace {

// Equal clause sets, whatever the order of their clauses and literals.
ClauseSet canonical(ClauseSet set) {
    for (Literals &clause : set)
        std::sort(clause.begin(), clause.end());
    std::sort(set.begin(), set.end());
    return set;
}

}  // namespace

std::vector<ClauseSet> redundant_clause_sets(int64_t variables) {
    std::vector<ClauseSet> sets;
    std::set<ClauseSet> seen;
    auto produce = [&](ClauseSet set) {
        // Swapped pairs repeat a set: {{1}, {2}, {-1, -2}} returns for x1 = 2, x2 = 1 as {{2},
        // {1}, {-2, -1}}, and both sort to {{-2, -1}, {1}, {2}}. The key is a sorted copy, so the
        // stored set keeps its order as produced.
        if (seen.insert(canonical(set)).second)
            sets.push_back(std::move(set));
    };
    for (int64_t x1 = 1; x1 <= variables; ++x1) {
        produce({{x1}, {-x1}});
        for (int64_t x2 = 1; x2 <= variables; ++x2) {
            if (x2 == x1)
                continue;
            for (int64_t p1 : {1, -1}) {
                for (int64_t p2 : {1, -1}) {
                    int64_t l1 = p1 * x1, l2 = p2 * x2;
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

}  // namespace plovarix
