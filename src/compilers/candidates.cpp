#include "compilers/candidates.h"

namespace plovarix {
namespace {

// `first, second = item`, with the interpreter's errors for anything else.
std::pair<nb::object, nb::object> unpack_pair(nb::handle item) {
    PyObject *it = PyObject_GetIter(item.ptr());
    if (!it) {
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %s object",
                         Py_TYPE(item.ptr())->tp_name);
        }
        throw nb::python_error();
    }
    nb::object items = nb::steal(it);
    nb::object values[2];
    for (int i = 0; i < 2; ++i) {
        PyObject *value = PyIter_Next(items.ptr());
        if (!value) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
            throw nb::python_error();
        }
        values[i] = nb::steal(value);
    }
    if (PyObject *extra = PyIter_Next(items.ptr())) {
        Py_DECREF(extra);
        raise(PyExc_ValueError, "too many values to unpack (expected 2)");
    }
    if (PyErr_Occurred())
        throw nb::python_error();
    return {values[0], values[1]};
}

}  // namespace

GadgetVariables gadget_variables(nb::handle config) {
    GadgetVariables v;
    v.inputs = list_of(config.attr("in_constr").attr("get_vars")());
    if (config.attr("first_aux_var").is_none()) {
        nb::object largest = import_from("builtins", "max")(v.inputs);
        config.attr("first_aux_var") = largest + nb::int_(1);
    }
    nb::object first = config.attr("first_aux_var");
    nb::object offsets = steal_checked(
        PyObject_CallOneArg((PyObject *) &PyRange_Type, config.attr("max_auxs").ptr()));
    for (nb::handle offset : offsets)
        v.auxiliaries.append(first + offset);
    v.all = list_of(v.inputs);
    v.all.extend(v.auxiliaries);
    return v;
}

nb::list candidate_constraints(nb::handle family, nb::handle variables) {
    nb::list constrs;
    for (nb::handle item : family) {
        auto [kind, arity] = unpack_pair(item);
        constrs.attr("extend")(kind.attr("gen_constraints_from_vars")(variables, arity));
    }
    return constrs;
}

}  // namespace plovarix
