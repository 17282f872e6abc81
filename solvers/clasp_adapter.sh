#!/bin/sh
# Runs clasp as plovarix's PB back ends expect a solver to run: clasp tells
# its answer by its exit status (10 satisfiable, 20 unsatisfiable, 30
# optimum found), which the solver runner takes for a failure.
clasp "$@"
status=$?
case $status in
    10|20|30) exit 0 ;;
    *) exit $status ;;
esac
