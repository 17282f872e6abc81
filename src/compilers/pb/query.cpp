#include "compilers/pb/query.h"
#include "compilers/stopping.h"

#include <charconv>

namespace plovarix {
namespace {

// "x" followed by the variable's number: its name in the instance.
nb::object instance_name(nb::handle number) {
    if (auto value = exact_int64(number); value && *value >= 0) {
        char text[24] = {'x'};
        return python_str({text, size_t(std::to_chars(text + 1, text + sizeof text, *value).ptr - text)});
    }
    return python_str("x" + utf8_str(number));
}

}  // namespace

bool SolverAnswer::has_status(const char *expected) const {
    return status.equal(python_str(expected));
}

SolverAnswer ask_solver(nb::handle dst_file, nb::handle pb_solver,
                        const std::function<nb::object(nb::handle opb_file)> &to_opb) {
    // Instances run to megabytes: write them in large blocks, not in a
    // system call per few kilobytes. The solver reads a complete, closed file.
    nb::object file = builtin<"open">()(dst_file, "w", nb::arg("buffering") = 1 << 20);
    auto [vars_map, constrs] = unpack<2>(with(file, to_opb));
    nb::dict reverse_vars_map;
    nb::object names = PyDict_CheckExact(vars_map.ptr())
                           ? vars_map
                           : builtin<"dict">()(vars_map);
    Py_ssize_t position = 0;
    PyObject *name, *number;
    // A map of millions of names: a check point every so many of them, once
    // the borrowed entry is used.
    for (uint64_t turn = 1; PyDict_Next(names.ptr(), &position, &name, &number); ++turn) {
        check_status(PyDict_SetItem(reverse_vars_map.ptr(), instance_name(number).ptr(), name));
        check_on_turn(turn);
    }
    auto [status, opt, sol] = unpack<3>(pb_solver.attr("solve")(dst_file));
    // Before the answer is told, and before the next query.
    check_for_stop();
    return {constrs, reverse_vars_map, status, opt, sol};
}

}  // namespace plovarix
