#include "compilers/gurobi/optimize.h"
#include "compilers/stopping.h"
#include "support/gurobipy.h"

namespace plovarix {

void optimize(nb::handle model, nb::handle callback) {
    // The optimizer forgets a terminate that comes before it has started.
    check_for_stop();
    {
        SolveUnderWay solve(model);
        model.attr("optimize")(callback);
        if (model.attr("status").equal(grb().attr("INTERRUPTED")))
            solve.ended_interrupted();
    }
    check_for_stop();
}

}  // namespace plovarix
