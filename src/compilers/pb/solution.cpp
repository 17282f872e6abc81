#include "compilers/pb/solution.h"
#include "compilers/stopping.h"
#include "gadgets/gadgets.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace plovarix {
namespace {

// Whether `name` is "x" followed by a number from 1 to `count`: a variable
// that an instance of `count` variables declares.
bool is_declared(nb::handle name, size_t count) {
    if (!PyUnicode_Check(name.ptr()))
        return false;
    std::string text = utf8(name);
    if (text.size() < 2 || text[0] != 'x' || text[1] == '0')
        return false;
    size_t number = 0;
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number <= count;
}

nb::object interpret_solution(nb::handle /*cls*/, nb::handle in_constr, nb::handle constrs, nb::handle alpha_value,
                              nb::handle reverse_vars_map, nb::handle sol) {
    // A solver may answer for every declared variable, also one that the
    // instance never uses and the map lacks: it names nothing. An answer
    // for a variable beyond them is an error.
    size_t declared = nb::len(reverse_vars_map);
    // An answer names millions of variables: a check point on every so many
    // turns of the loops over them.
    uint64_t turns = 0;
    nb::dict sol_mapped;
    for (nb::handle entry : sol.attr("items")()) {
        check_on_turn(++turns);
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
        check_on_turn(++turns);
        if (!truthy(value) || !truthy(name.attr("startswith")("w_")))
            continue;
        auto pieces = unpack<3>(name.attr("split")("_"));
        nb::object cid = steal_checked(PyNumber_Long(pieces[1].ptr()));
        nb::object weight = steal_checked(PyNumber_Long(pieces[2].ptr()));
        if (weight.equal(zero))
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

    check_for_stop();
    print_line("Selected " + std::to_string(nb::len(clauses)) + " of " + std::to_string(nb::len(constrs)));
    nb::object bounds = nb::make_tuple(alpha_value - nb::int_(1), alpha_value);
    return nb::handle(gadget_classes().gadget)(in_constr, clauses, nb::arg("bounds") = bounds);
}

}  // namespace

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
