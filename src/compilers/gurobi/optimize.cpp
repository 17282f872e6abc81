#include "compilers/gurobi/optimize.h"
#include "compilers/gurobi/optimizer_sigint.h"
#include "compilers/stopping.h"
#include "support/gurobipy.h"
#include "support/interpreter_exit.h"

namespace plovarix {

void optimize(nb::handle model, nb::handle callback) {
    // A stop asked before the solve: the optimizer would forget the
    // terminate that ends it, which comes before the solve has started.
    check_for_stop();
    {
        SigintDuringSolve sigint;
        SolveUnderWay solve(model);
        nb::object solving = model.attr("optimize"), calling = sigint.callback(callback);
        call_that_may_wait(solving, calling);
        if (model.attr("status").equal(grb().attr("INTERRUPTED")))
            solve.ended_interrupted();
    }
    check_for_stop();
}

}  // namespace plovarix
