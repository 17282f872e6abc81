#include "compilers/pb/backend_steps.h"

#include "compilers/pb/pb_module.h"
#include "gadgets/gadgets.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace plovarix {

namespace {

// "x" followed by the variable's number: its name in the instance.
nb::object instance_name(nb::handle number) {
    if (PyLong_CheckExact(number.ptr())) {
        int overflow = 0;
        long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
        if (!overflow && value >= 0) {
            char text[24] = {'x'};
            return str_of({text, size_t(std::to_chars(text + 1, text + sizeof text, value).ptr - text)});
        }
    }
    return str_of("x" + text_of(number));
}

// Whether `name` is "x" followed by a number from 1 to `count`: a variable
// that an instance of `count` variables declares.
bool is_declared(nb::handle name, size_t count) {
    if (!PyUnicode_Check(name.ptr()))
        return false;
    std::string text = text_of(name);
    if (text.size() < 2 || text[0] != 'x' || text[1] == '0')
        return false;
    size_t number = 0;
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number <= count;
}

nb::object interpret_solution(const Args &a) {
    nb::handle in_constr = a[1], constrs = a[2], alpha_value = a[3], reverse_vars_map = a[4], sol = a[5];
    // A solver may answer for every declared variable, also one that the
    // instance never uses and the map lacks: it names nothing. An answer
    // for a variable beyond them is an error.
    size_t declared = nb::len(reverse_vars_map);
    nb::dict sol_mapped;
    for (nb::handle entry : sol.attr("items")()) {
        auto [name, value] = unpack<2>(entry);
        if (!contains(reverse_vars_map, name) && is_declared(name, declared))
            continue;
        sol_mapped[reverse_vars_map[name]] = value;
    }

    // Every true weight indicator "w_" i "_" k with k above 0 selects
    // candidate i with weight k; they are listed in candidate order.
    nb::handle weighted_constraint = gadget_classes().weighted_constraint;
    nb::object zero = nb::int_(0);
    std::vector<std::pair<Py_ssize_t, nb::object>> selected;
    for (auto [name, value] : sol_mapped) {
        if (!truthy(value) || !truthy(name.attr("startswith")("w_")))
            continue;
        auto pieces = unpack<3>(name.attr("split")("_"));
        nb::object cid = steal_checked(PyNumber_Long(pieces[1].ptr()));
        nb::object weight = steal_checked(PyNumber_Long(pieces[2].ptr()));
        if (truthy(compare(weight, zero, Py_EQ)))
            continue;
        Py_ssize_t position = PyLong_AsSsize_t(cid.ptr());
        if (position == -1 && PyErr_Occurred())
            throw nb::python_error();
        selected.emplace_back(position, weighted_constraint(weight, constrs[cid]));
    }
    std::stable_sort(selected.begin(), selected.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    nb::list clauses;
    for (auto &[position, weighted] : selected)
        clauses.append(weighted);

    print_line("Selected " + std::to_string(nb::len(clauses)) + " of " + std::to_string(nb::len(constrs)));
    nb::object bounds = nb::make_tuple(alpha_value - nb::int_(1), alpha_value);
    return nb::handle(gadget_classes().gadget)(in_constr, clauses, nb::arg("bounds") = bounds);
}

}  // namespace

nb::object in_temporary_directory(const std::function<nb::object(nb::handle directory)> &body) {
    nb::object directory = import_from("tempfile", "TemporaryDirectory")();
    nb::object result;
    try {
        result = body(import_from("pathlib", "Path")(directory.attr("name")));
    } catch (...) {
        directory.attr("cleanup")();
        throw;
    }
    directory.attr("cleanup")();
    return result;
}

SolverAnswer ask_solver(nb::handle dst_file, nb::handle pb_solver,
                        const std::function<nb::object(nb::handle opb_file)> &to_opb) {
    // Instances run to megabytes: write them in large blocks, not in a
    // system call per few kilobytes.
    nb::object opb_file = import_from("builtins", "open")(dst_file, "w", nb::arg("buffering") = 1 << 20);
    nb::object written;
    try {
        written = to_opb(opb_file);
    } catch (...) {
        opb_file.attr("close")();
        throw;
    }
    // The solver reads a complete, closed file.
    opb_file.attr("close")();
    auto encoded = unpack<2>(written);
    nb::dict reverse_vars_map;
    nb::object vars_map = PyDict_CheckExact(encoded[0].ptr())
                              ? encoded[0]
                              : steal_checked(PyObject_CallOneArg((PyObject *) &PyDict_Type, encoded[0].ptr()));
    Py_ssize_t position = 0;
    PyObject *name, *number;
    while (PyDict_Next(vars_map.ptr(), &position, &name, &number))
        check_status(PyDict_SetItem(reverse_vars_map.ptr(), instance_name(number).ptr(), name));
    auto result = unpack<3>(pb_solver.attr("solve")(dst_file));
    return {encoded[1], reverse_vars_map, result[0], result[1], result[2]};
}

bool has_status(const SolverAnswer &answer, const char *expected) {
    return truthy(compare(answer.status, nb::str(expected), Py_EQ));
}

FunctionSpec interpret_solution_operation() {
    return {"_interpret_solution",
            {"cls", "in_constr", "constrs", "alpha_value", "reverse_vars_map", "sol"},
            interpret_solution,
            nullptr,
            {declared("in_constr", "Constraint"), declared("constrs", "List[Constraint]"),
             declared("alpha_value", "int"), declared("reverse_vars_map", "Dict[str, str]"),
             declared("sol", "Dict[str, bool]"), declared("return", "Gadget")}};
}

}  // namespace plovarix
