/*
 * Lets the import system find, make and initialise the submodules compiled into this library.
 * Installing puts a finder class on sys.meta_path that is also the loader of the specs it returns,
 * so an import goes from find_spec through create_module to exec_module, which runs the init
 * function of the matching table entry. Which entries have been initialised is recorded for the
 * whole process, and a second initialisation is refused with an ImportError.
 */
#include "submodules.h"

#include "support/class_builder.h"

#include <iterator>
#include <string>

namespace plovarix {
namespace {

struct Submodule {
    const char *name;
    bool is_package;
    void (*init)(nb::handle module);
};

// In the order the package initialisation asks for them.
constexpr Submodule kSubmodules[] = {
    {.name = "plovarix.constraints", .is_package = false, .init = init_constraints},
    {.name = "plovarix.gadgets", .is_package = false, .init = init_gadgets},
    {.name = "plovarix.compilers", .is_package = true, .init = init_compilers},
    {.name = "plovarix.compilers.gurobi", .is_package = false, .init = init_gurobi},
    {.name = "plovarix.compilers.pb", .is_package = false, .init = init_pb},
    {.name = "plovarix.cli", .is_package = false, .init = init_cli},
};

// Which of them have been initialised.
bool initialised[std::size(kSubmodules)] = {};

constexpr const char *kFinderName = "_SubmoduleFinder";

// Gives a pointer into kSubmodules, not to a copy, because exec_module works out the entry's index
// from it; null for a name that is not in the table.
const Submodule *find_submodule(nb::handle name) {
    std::string text = utf8_str(name);
    for (const Submodule &sub : kSubmodules)
        if (text == sub.name)
            return &sub;
    return nullptr;
}

nb::object find_spec(nb::handle cls, nb::handle fullname, nb::handle /*path*/, nb::handle /*target*/) {
    const Submodule *sub = find_submodule(fullname);
    // None makes the import system ask the next finder.
    if (!sub)
        return nb::none();
    nb::object spec = import_from("importlib.machinery", "ModuleSpec")(
        fullname, cls, nb::arg("origin") = cls.attr("_origin"),
        nb::arg("is_package") = sub->is_package);
    // Makes the import system set the module's __file__ from the origin, which is the package's
    // own __file__.
    spec.attr("has_location") = true;
    return spec;
}

// Returning None leaves the import system to make an ordinary module object.
void create_module(nb::handle /*cls*/, nb::handle /*spec*/) {}

void exec_module(nb::handle /*cls*/, nb::handle module) {
    const Submodule *sub = find_submodule(module.attr("__name__"));
    if (!sub)
        raise(PyExc_ImportError, "not a submodule of plovarix: " + utf8_str(module.attr("__name__")));
    // An entry and its flag share one index: plovarix.gadgets is entry 1, so its flag is
    // initialised[1].
    bool &done = initialised[sub - kSubmodules];
    if (done)
        refuse_second_import(sub->name);
    sub->init(module);
    // Set only once init has returned: an init that raises leaves the flag false, and the import
    // can be tried again.
    done = true;
}

// `python -m plovarix.cli` runs the code the loader gives for the module.
nb::object get_code(nb::handle /*cls*/, nb::handle fullname) {
    if (utf8_str(fullname) != "plovarix.cli")
        return nb::none();
    return steal_checked(Py_CompileString("from plovarix.cli import main\nmain()\n",
                                          "<plovarix.cli>", Py_file_input));
}

// Goes by names, not identity, so it also knows a finder class built by an earlier install.
// Entries of sys.meta_path can be any object: a missing attribute counts as None, and both values
// must be texts before they are compared.
bool is_finder(nb::handle entry) {
    nb::object module = nb::getattr(entry, "__module__", nb::none());
    nb::object qualname = nb::getattr(entry, "__qualname__", nb::none());
    return PyUnicode_Check(module.ptr()) && PyUnicode_Check(qualname.ptr()) &&
           PyUnicode_CompareWithASCIIString(module.ptr(), "plovarix") == 0 &&
           PyUnicode_CompareWithASCIIString(qualname.ptr(), kFinderName) == 0;
}

nb::list meta_path() { return nb::borrow<nb::list>(PySys_GetObject("meta_path")); }

}  // namespace

void refuse_second_import(const char *name) {
    raise(PyExc_ImportError, std::string(name) + " can be imported only once per process");
}

void refuse_subinterpreter(const char *name) {
    if (PyInterpreterState_Get() != PyInterpreterState_Main())
        raise(PyExc_ImportError, std::string(name) +
                                     " can be imported only by the main interpreter: its native code keeps "
                                     "its classes for the whole process");
}

void remove_submodule_finder() {
    nb::list path = meta_path();
    // From the back, so that a deletion shifts only entries already looked at.
    for (Py_ssize_t i = (Py_ssize_t) nb::len(path) - 1; i >= 0; --i)
        if (is_finder(path[i]))
            check_status(PySequence_DelItem(path.ptr(), i));
}

void install_submodule_finder(nb::handle package) {
    remove_submodule_finder();
    nb::object finder = ClassBuilder("plovarix", kFinderName)
                            .doc("Finds and loads the submodules of plovarix built into its library.")
                            .attribute("_origin", package.attr("__file__"))
                            .class_method({"find_spec", {"cls", "fullname", {"path", nb::none()}, {"target", nb::none()}}, find_spec})
                            .class_method({"create_module", {"cls", "spec"}, create_module})
                            .class_method({"exec_module", {"cls", "module"}, exec_module})
                            .class_method({"get_code", {"cls", "fullname"}, get_code})
                            .build();
    meta_path().append(finder);
}

}  // namespace plovarix
