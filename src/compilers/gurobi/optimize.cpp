#include "compilers/gurobi/optimizations.h"
#include "support/gurobipy.h"

namespace plovarix {
namespace {

// The models being optimized; the GIL guards the list and the count.
nb::handle models_under_way() {
    return constant([] { return nb::list(); });
}
size_t interrupted_count = 0;

void forget(nb::handle model) {
    nb::handle models = models_under_way();
    for (Py_ssize_t i = PyList_GET_SIZE(models.ptr()) - 1; i >= 0; --i)
        if (PyList_GET_ITEM(models.ptr(), i) == model.ptr()) {
            check_status(PySequence_DelItem(models.ptr(), i));
            return;
        }
}

}  // namespace

void run_optimization(nb::handle model, nb::handle callback) {
    check_status(PyList_Append(models_under_way().ptr(), model.ptr()));
    try {
        model.attr("optimize")(callback);
    } catch (...) {
        forget(model);
        throw;
    }
    forget(model);
    if (model.attr("status").equal(grb().attr("INTERRUPTED")))
        ++interrupted_count;
}

void stop_optimizations() {
    for (nb::handle model : list_of(models_under_way()))
        model.attr("terminate")();
}

size_t interrupted_optimizations() { return interrupted_count; }

}  // namespace plovarix
