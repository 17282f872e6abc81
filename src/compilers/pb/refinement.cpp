#include "compilers/pb/refinement.h"

#include "constraints/kinds.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

namespace plovarix {
namespace {

using Literals = std::vector<long long>;

long long literal_value(nb::handle literal) {
    long long value = PyLong_AsLongLong(literal.ptr());
    if (value == -1 && PyErr_Occurred())
        throw nb::python_error();
    return value;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> refinement_restrictions(nb::handle constrs) {
    // Candidate positions by their sorted literals, and every literal met.
    std::map<Literals, std::vector<size_t>> positions;
    std::set<long long> all_lits;
    size_t position = 0;
    for (nb::handle candidate : constrs) {
        Literals literals;
        for (nb::handle literal : relation_of(candidate))
            literals.push_back(literal_value(literal));
        all_lits.insert(literals.begin(), literals.end());
        std::sort(literals.begin(), literals.end());
        positions[std::move(literals)].push_back(position++);
    }
    auto matches = [&](long long a, long long b) {
        auto found = positions.find(Literals{std::min(a, b), std::max(a, b)});
        return found == positions.end() ? std::vector<size_t>() : found->second;
    };

    std::set<std::pair<size_t, size_t>> restrictions;
    for (long long p : all_lits)
        for (long long q : all_lits) {
            if (p == q)
                continue;
            // The pattern ((p, q), (p, -q)) forms a restriction when exactly
            // two candidates take its clauses.
            std::vector<size_t> idx = matches(p, q);
            // (-q does not fit 64 bits for the smallest q; no candidate holds it.)
            std::vector<size_t> negated = q == LLONG_MIN ? std::vector<size_t>() : matches(p, -q);
            idx.insert(idx.end(), negated.begin(), negated.end());
            if (idx.size() == 2)
                restrictions.insert({std::min(idx[0], idx[1]), std::max(idx[0], idx[1])});
        }
    return {restrictions.begin(), restrictions.end()};
}

}  // namespace plovarix
