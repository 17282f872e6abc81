// Small helpers for talking to the interpreter from C++.
#pragma once

#include "support/lookup_caster.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nb = nanobind;

namespace plovarix {

// Raise `type` with `message` (or with no argument at all) as a C++ exception
// that the function trampoline turns back into the Python error.
[[noreturn]] void raise(PyObject *type, const char *message);
[[noreturn]] void raise(PyObject *type);
[[noreturn]] void raise(PyObject *type, const std::string &message);
// Raise an exception object made elsewhere.
[[noreturn]] void raise_instance(nb::handle error);
// Raise the OSError of a system call that failed with `error` (its errno).
[[noreturn]] void raise_from_errno(int error);

// In a catch block at the edge of native code (a function body, a slot of a
// type, a module's execution step): sets the Python error that the C++
// exception being handled stands for, whatever its type. A thread that the
// interpreter ends as it finalizes waits there for the process to end
// (support/interpreter_exit.h).
void restore_current_exception() noexcept;
// The same, then the error written as unraisable: for a destructor, or a
// thread of ours, where an error can only be reported.
void write_unraisable_current_exception() noexcept;
// The exception object `error` written as unraisable.
void write_unraisable(nb::handle error) noexcept;

// The exception object of `error`: before 3.12, an error set from C (a
// signal's KeyboardInterrupt, a raise without message) has one only once
// normalized.
nb::object exception_of(const nb::python_error &error);

// Throw the pending Python error when `result` is null, else return it.
PyObject *checked(PyObject *result);
// Throw the pending Python error when a C API `status` is negative.
inline void check_status(int status) {
    if (status < 0)
        throw nb::python_error();
}
inline nb::object steal_checked(PyObject *result) {
    return nb::steal(checked(result));
}

// An object made on first use and kept for the life of the process, one
// for each call site (each lambda is a type of its own): `make` raises on
// failure, and the next use tries again.
template <typename Make>
nb::handle constant(Make make) {
    static PyObject *value = nullptr;
    if (!value)
        value = make().release().ptr();
    return value;
}

// The interned text `Name`, made once: interned<"write">().
template <size_t N>
struct Name {
    constexpr Name(const char (&text)[N]) {
        for (size_t i = 0; i < N; ++i)
            chars[i] = text[i];
    }
    char chars[N];
};
template <Name name>
nb::handle interned() {
    return constant([] { return steal_checked(PyUnicode_InternFromString(name.chars)); });
}

nb::object import(const char *module);
// `from module import name`: a missing name is an ImportError, as for the
// statement.
nb::object import_from(const char *module, const char *name);

// A builtin by its name, found once: builtin<"range">().
template <Name name>
nb::handle builtin() {
    return constant([] { return import_from("builtins", name.chars); });
}

// `with manager as value: return body(value)`, run as the interpreter runs
// the statement: __exit__ gets the exception that ends the body, which goes
// on unless __exit__ returns true (the result is then None).
nb::object with(nb::handle manager, const std::function<nb::object(nb::handle value)> &body);

// list(iterable)
inline nb::list list_of(nb::handle iterable) {
    return nb::steal<nb::list>(checked(PySequence_List(iterable.ptr())));
}

// `a, b, ... = item` for `count` names, with the interpreter's errors for
// anything else.
void unpack_into(nb::handle item, nb::object *values, size_t count);
template <size_t N>
std::array<nb::object, N> unpack(nb::handle item) {
    std::array<nb::object, N> values;
    unpack_into(item, values.data(), N);
    return values;
}

// abs(value)
inline nb::object absolute(nb::handle value) {
    return steal_checked(PyNumber_Absolute(value.ptr()));
}

// `key in container`
inline bool contains(nb::handle container, nb::handle key) {
    int found = PySequence_Contains(container.ptr(), key.ptr());
    check_status(found);
    return found != 0;
}

// From the interpreter's text to C++ text and back: the utf8 functions give
// C++ text, python_str gives a Python str.
//
// str() and repr() of an object, as UTF-8.
std::string utf8_str(nb::handle obj);
std::string utf8_repr(nb::handle obj);
// A text object's characters, as UTF-8: a copy, or a view that lives as
// long as the text.
std::string utf8(nb::handle text);
std::string_view utf8_view(nb::handle text);
// A str of UTF-8 text.
inline nb::str python_str(std::string_view text) {
    return nb::steal<nb::str>(checked(PyUnicode_FromStringAndSize(text.data(), (Py_ssize_t) text.size())));
}

// format(value, spec)
inline nb::object format(nb::handle value, std::string_view spec) {
    return steal_checked(PyObject_Format(value.ptr(), python_str(spec).ptr()));
}

// The value of an int that must fit 64 bits: the interpreter's errors for
// anything else.
int64_t int64_of(nb::handle value);
// The value of exactly an int (not a subclass) that fits 64 bits; nothing
// for anything else.
std::optional<int64_t> exact_int64(nb::handle value);

// generic[arguments], as a typing annotation is written.
inline nb::object subscript(nb::handle generic, nb::handle arguments) { return generic[arguments]; }

// The interpreter's truth test.
bool truthy(nb::handle obj);

// The object a comparison gives, for solver expressions, which compare into
// constraints. The truth of a comparison is nanobind's: a < b, a.equal(b).
inline nb::object comparison(nb::handle a, nb::handle b, int op) {
    return steal_checked(PyObject_RichCompare(a.ptr(), b.ptr(), op));
}

// A new reference to `obj` (Py_NewRef, which 3.9 lacks).
inline PyObject *new_ref(PyObject *obj) {
    Py_XINCREF(obj);
    return obj;
}

// isinstance(obj, cls)
inline bool is_instance(nb::handle obj, nb::handle cls) {
    int result = PyObject_IsInstance(obj.ptr(), cls.ptr());
    check_status(result);
    return result != 0;
}

// Identity of two objects.
inline bool is(nb::handle a, nb::handle b) { return a.ptr() == b.ptr(); }

// print(line) to sys.stdout: one write of the line and its line break.
void print_line(std::string_view line);
// The same to sys.stderr.
void print_error_line(std::string_view line);

// Lines for sys.stdout collected into large writes, for loops that print
// many lines and run no Python code in between.
class BatchedLines {
public:
    void add(std::string_view line);
    void flush();

private:
    std::string pending_;
};

// Issue a UserWarning through the warnings module.
void warn_user(const char *message);

}  // namespace plovarix
