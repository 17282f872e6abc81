// The library's entry point and the package initialisation of `plovarix`.
#include "submodules.h"
#include "support/interpreter_exit.h"

namespace plovarix {
namespace {

struct Export {
    const char *module;
    const char *name;
};

// Taken in this order, which is also the order of `__all__`.
constexpr Export kExports[] = {
    {"plovarix.gadgets", "Gadget"},
    {"plovarix.constraints", "Constraint"},
    {"plovarix.constraints", "Clause"},
    {"plovarix.compilers.gurobi", "GurobiPlovarix"},
    {"plovarix.compilers.pb", "PbPlovarix"},
    {"plovarix.compilers", "AtMostStructureConstraint"},
    {"plovarix.compilers", "AtLeastStructureConstraint"},
};

void init_package(nb::handle package) {
    // The submodules are found through the package, so it must be one.
    package.attr("__path__") = nb::list();
    package.attr("__package__") = "plovarix";
    package.attr("__spec__").attr("submodule_search_locations") = nb::list();
    install_submodule_finder(package);
    try {
        nb::list names;
        for (const Export &e : kExports) {
            package.attr(e.name) = import_from(e.module, e.name);
            names.append(e.name);
        }
        package.attr("__all__") = names;
    } catch (abi::__forced_unwind &) {
        wait_for_the_process_to_end();
    } catch (...) {
        // A failed import is not left registered; neither is its finder.
        nb::error_scope keep_error;
        remove_submodule_finder();
        throw;
    }
}

// NB_MODULE would make a module definition of its own, with a freeing hook
// and an execution step that turns every error into an ImportError of its
// own, where the import must fail with the initialisation's own error. So
// the package's step runs nanobind's own module initialisation itself, an
// internal of nanobind 2 that nanobind 3 no longer has.
static_assert(NB_VERSION_MAJOR == 2,
              "exec_package calls nb::detail::nb_module_exec of nanobind 2: port it to this nanobind");

// The package that the one completed import made, for the whole process.
PyObject *loaded_package = nullptr;

int exec_package(PyObject *module) {
    try {
        // Before anything is counted, so that the main interpreter can
        // still import the package after a sub-interpreter has tried to.
        refuse_subinterpreter("plovarix");
        // importlib.reload runs the step again on the loaded package, which
        // stays as it is.
        if (module == loaded_package)
            return 0;
        if (loaded_package)
            refuse_second_import("plovarix");
        ready_the_unwinder();
        nb::detail::nb_module_exec(NB_DOMAIN_STR, module);
        init_package(module);
        loaded_package = new_ref(module);
        return 0;
    } catch (...) {
        restore_current_exception();
    }
    return -1;
}

PyModuleDef_Slot package_slots[] = {
    {Py_mod_exec, (void *) exec_package},
#if PY_VERSION_HEX >= 0x030C0000
    // As NB_MODULE declares: the process-wide classes serve one interpreter.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef package_def = {
    PyModuleDef_HEAD_INIT,
    "plovarix",      // m_name
    nullptr,         // m_doc
    0,               // m_size: no per-module state
    nullptr,         // m_methods
    package_slots,   // m_slots
    nullptr,         // m_traverse
    nullptr,         // m_clear
    nullptr,         // m_free
};

}  // namespace
}  // namespace plovarix

PyMODINIT_FUNC PyInit_plovarix(void) {
    return PyModuleDef_Init(&plovarix::package_def);
}
