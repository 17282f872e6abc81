#!/bin/sh
# Runs clasp as plovarix's PB back ends expect a solver to run: clasp tells
# its answer by its exit status, which the solver runner takes for a
# failure unless it is 0. 10 (satisfiable), 20 (unsatisfiable), 30 (optimum
# found) and 11 (a time limit reached with a model found, the optimum not
# proven) become 0: the back ends read the answer's "s" line and reject
# what does not prove their question. 1 (a limit reached with no model)
# stays a failure: the decision back end would take that "unknown" for "no
# gadget at this alpha" and go on to a larger one.
clasp "$@"
status=$?
case $status in
    10|11|20|30) exit 0 ;;
    *) exit $status ;;
esac
