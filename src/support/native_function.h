// A Python-visible function whose body is C++.
//
// It behaves like the interpreter's own functions where users can tell: it
// binds as a method, carries __name__, __qualname__, __module__, __doc__,
// __annotations__ and a __dict__ (so abc.abstractmethod can mark it), and
// binds its arguments by position or by name with Python's rules and errors.
#pragma once

#include "support/python.h"

#include <utility>
#include <vector>

namespace plovarix {

// The arguments of one call, bound to the function's parameters in order.
class Args {
public:
    Args(PyObject *const *slots, size_t count) : slots_(slots), count_(count) {}
    nb::handle operator[](size_t i) const { return slots_[i]; }
    size_t size() const { return count_; }

private:
    PyObject *const *slots_;
    size_t count_;
};

using NativeBody = nb::object (*)(const Args &);

// One parameter: a name, with a default value or without one (required).
// The name "*" marks where the keyword-only parameters begin.
struct Parameter {
    Parameter(const char *name) : name(name) {}
    Parameter(const char *name, nb::object default_value)
        : name(name), default_value(std::move(default_value)) {}
    const char *name;
    nb::object default_value;
};

// A list, so that a table of parameters can also be built in steps.
using Parameters = std::vector<Parameter>;
using Annotations = std::vector<std::pair<const char *, nb::object>>;

struct FunctionSpec {
    const char *name;
    Parameters params;
    NativeBody body;
    const char *doc = nullptr;  // already in its final form
    Annotations annotations = {};
};

// A new function `module`.`qualname` made from `spec`.
nb::object make_function(const FunctionSpec &spec, const std::string &module,
                         const std::string &qualname);

}  // namespace plovarix
