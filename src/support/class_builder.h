// Builds genuine Python classes whose members are native functions.
//
// A class definition reads as a table of its members, in the order of the
// class body; the interpreter's own machinery (a metaclass call, and
// dataclasses for records) makes the class, so abstract-class checks,
// subclassing and records behave as for any Python class.
#pragma once

#include "support/native_function.h"

#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace plovarix {

// A documentation text written without indentation, laid out as the
// compiler of this interpreter lays out a docstring written at `indent`.
std::string docstring(std::string_view text, int indent);

// A module-level function of `module`, bound there under its name.
nb::object define_function(nb::handle module, const FunctionSpec &spec);

class ClassBuilder {
public:
    // `qualname` is dotted for a nested class ("Outer._Inner").
    ClassBuilder(std::string module, std::string qualname,
                 std::source_location where = std::source_location::current());

    ClassBuilder &base(nb::handle cls);
    ClassBuilder &doc(const char *text);

    ClassBuilder &method(const FunctionSpec &spec);
    ClassBuilder &abstract_method(const FunctionSpec &spec);
    ClassBuilder &class_method(const FunctionSpec &spec);
    // abstractmethod first, then classmethod, as the decorators stack.
    ClassBuilder &abstract_class_method(const FunctionSpec &spec);
    ClassBuilder &static_method(const FunctionSpec &spec);
    ClassBuilder &property(const FunctionSpec &getter);

    // An annotated name of the body; the annotation is kept as text.
    ClassBuilder &field(const char *name, const char *annotation);
    ClassBuilder &field(const char *name, const char *annotation, nb::handle value);
    ClassBuilder &attribute(const char *name, nb::handle value);
    // Names the methods assign on instances (recorded from 3.13 on).
    ClassBuilder &instance_attributes(std::initializer_list<const char *> names);

    enum class Record { mutable_, frozen };

    nb::object build();
    // The class made a dataclass.
    nb::object build_record(Record kind);

private:
    int member_indent() const;
    // The function that a member of the body is made from.
    nb::object function(const FunctionSpec &spec) const;

    std::string module_;
    std::string qualname_;
    nb::list bases_;
    nb::dict namespace_;
    nb::dict annotations_;
    nb::dict members_;
    std::string doc_;
    std::vector<std::string> instance_attributes_;
};

}  // namespace plovarix
