#include "core/redundant_pairs.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace plovarix {

std::vector<std::pair<size_t, size_t>> redundant_pairs(const std::vector<Literals> &candidates) {
    // Candidate positions by their sorted literals, and every literal met.
    std::map<Literals, std::vector<size_t>> positions;
    std::set<int64_t> all_lits;
    for (size_t position = 0; position < candidates.size(); ++position) {
        Literals literals = candidates[position];
        all_lits.insert(literals.begin(), literals.end());
        std::sort(literals.begin(), literals.end());
        positions[std::move(literals)].push_back(position);
    }
    auto matches = [&](int64_t a, int64_t b) {
        auto found = positions.find(Literals{std::min(a, b), std::max(a, b)});
        return found == positions.end() ? std::vector<size_t>() : found->second;
    };

    std::set<std::pair<size_t, size_t>> restrictions;
    for (int64_t p : all_lits)
        for (int64_t q : all_lits) {
            if (p == q)
                continue;
            // The pattern ((p, q), (p, -q)) forms a restriction when exactly
            // two candidates take its clauses.
            std::vector<size_t> idx = matches(p, q);
            // (-q does not fit 64 bits for the smallest q; no candidate holds it.)
            std::vector<size_t> negated = q == INT64_MIN ? std::vector<size_t>() : matches(p, -q);
            idx.insert(idx.end(), negated.begin(), negated.end());
            if (idx.size() == 2)
                restrictions.insert({std::min(idx[0], idx[1]), std::max(idx[0], idx[1])});
        }
    return {restrictions.begin(), restrictions.end()};
}

}  // namespace plovarix
