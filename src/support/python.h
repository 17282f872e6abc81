// Small helpers for talking to the interpreter from C++.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <string_view>

namespace nb = nanobind;

namespace plovarix {

// Raise `type` with `message` (or with no argument at all) as a C++ exception
// that the function trampoline turns back into the Python error.
[[noreturn]] void raise(PyObject *type, const char *message);
[[noreturn]] void raise(PyObject *type);
[[noreturn]] void raise(PyObject *type, const std::string &message);

// Throw the pending Python error when `result` is null, else return it.
PyObject *check(PyObject *result);
inline nb::object steal_checked(PyObject *result) {
    return nb::steal(check(result));
}

nb::object import(const char *module);
// `from module import name`: a missing name is an ImportError, as for the
// statement.
nb::object import_from(const char *module, const char *name);

// str() and repr() of an object, as UTF-8.
std::string text_of(nb::handle obj);
std::string repr_of(nb::handle obj);

// The interpreter's truth test.
bool truthy(nb::handle obj);

// The object a comparison gives (not its truth): solver expressions compare
// into constraints.
inline nb::object compare(nb::handle a, nb::handle b, int op) {
    return steal_checked(PyObject_RichCompare(a.ptr(), b.ptr(), op));
}

// Identity of two objects.
inline bool is(nb::handle a, nb::handle b) { return a.ptr() == b.ptr(); }

// print(line) to sys.stdout: one write of the line and its line break.
void print_line(std::string_view line);

// Issue a UserWarning through the warnings module.
void warn_user(const char *message);

inline nb::str str_of(std::string_view text) {
    return nb::steal<nb::str>(
        check(PyUnicode_FromStringAndSize(text.data(), (Py_ssize_t) text.size())));
}

}  // namespace plovarix
