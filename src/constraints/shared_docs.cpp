/*
 * Defines the Python docstrings that constraint kinds share: fixed texts as constants, and one for
 * reify assembled around a phrase that differs by kind.
 */
#include "constraints/shared_docs.h"

namespace plovarix {

// A const at namespace scope is local to its file by default; the extern declarations in the
// included header are what let other files link to these.
const char *const kDocGetArity = "Returns the arity of the constraint.";

const char *const kDocGetVars = "Returns the vars in the constraint.";

const char *const kDocGetTruthValue =
    "Given a full assignment to the vars of the constraint, return 1 if\n"
    "the constraint is satisfied, otherwise return 0.\n"
    "\n"
    "Args:\n"
    "    assignment: a map of variables to their assigned value\n"
    "\n"
    "Returns:\n"
    "    1 if the constraint is satisfied, 0 if not.";

const char *const kDocGenConstraints =
    "Generate all the possible constraints with\n"
    "the specified arity on the given set of variables.\n"
    "\n"
    "Args:\n"
    "    vars: The variables to use when generating constraints.\n"
    "    arity: The arity of the resulting constraints\n"
    "\n"
    "Returns:\n"
    "    All the possible constraints.";

std::string reify_doc(const char *meaning) {
    // std::string comes first because + cannot join two character pointers. The result is returned
    // by value, so a caller that needs a C string must keep it alive.
    return std::string(
               "Returns b, a new boolean binary gurobi var that reifies\n"
               "the constraint, i.e, b == 1 iff ") +
           meaning +
           "\n"
           "\n"
           "Args:\n"
           "    var_mapping: a dict of propositional vars to gurobi vars\n"
           "    model: a gurobi model\n"
           "    assignment: A map of already assigned values. Allows to check if the constraint\n"
           "        is already satisfied/falsified, so we do not need to reify it.\n"
           "\n"
           "Returns:\n"
           "    A gurobi variable representing the reification";
}

}  // namespace plovarix
