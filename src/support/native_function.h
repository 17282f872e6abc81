// A Python-visible function whose body is C++.
//
// It behaves like the interpreter's own functions where users can tell: it
// binds as a method, carries __name__, __qualname__, __module__, __doc__,
// __annotations__, __globals__ and a __dict__ (so abc.abstractmethod can mark
// it), pickles by reference, and binds its arguments by position or by name
// with Python's rules and errors.
#pragma once

#include "support/python.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace plovarix {

// The most parameters a native function takes: a call binds its arguments
// in an array of this size.
inline constexpr size_t kMaxParameters = 32;

// The arguments after a function's named ones, for a function whose
// parameters come from a table: a settings table reads them by name.
class RestArguments {
public:
    RestArguments(PyObject *const *slots, size_t count) : slots_(slots), count_(count) {}
    size_t size() const { return count_; }
    nb::handle at(size_t i) const { return slots_[i]; }

private:
    PyObject *const *slots_;
    size_t count_;
};

// The body of a native function: a C++ function whose parameters are the
// Python parameters, in order, each an `nb::handle` (a last parameter of
// type RestArguments takes all further ones), and which returns an object,
// or nothing for None:
//
//     nb::object reify(nb::handle self, nb::handle var_mapping, nb::handle model,
//                      nb::handle assignment);
class NativeBody {
public:
    template <typename... Params>
    NativeBody(nb::object (*function)(Params...)) : NativeBody(function, &invoke<nb::object, Params...>) {}
    template <typename... Params>
    NativeBody(void (*function)(Params...)) : NativeBody(function, &invoke<void, Params...>) {}

    // The number of nb::handle parameters, and whether further ones follow.
    size_t named_count() const { return named_count_; }
    bool takes_rest() const { return takes_rest_; }

    // `slots` holds one argument per parameter of the function's table.
    nb::object operator()(PyObject *const *slots, size_t count) const {
        return invoke_(function_, slots, count);
    }

private:
    using Erased = void (*)();
    using Invoke = nb::object (*)(Erased, PyObject *const *, size_t);

    template <typename Result, typename... Params>
    NativeBody(Result (*function)(Params...), Invoke invoker)
        : function_(reinterpret_cast<Erased>(function)), invoke_(invoker),
          named_count_((std::is_same_v<Params, nb::handle> + ... + 0)),
          takes_rest_((std::is_same_v<Params, RestArguments> || ... || false)) {
        static_assert(valid<Params...>(std::index_sequence_for<Params...>()),
                      "a native body takes nb::handle parameters, and at most a last RestArguments");
        static_assert(sizeof...(Params) <= kMaxParameters, "more parameters than a native function takes");
    }

    template <typename... Params, size_t... I>
    static constexpr bool valid(std::index_sequence<I...>) {
        return ((std::is_same_v<Params, nb::handle> ||
                 (I + 1 == sizeof...(Params) && std::is_same_v<Params, RestArguments>)) &&
                ...);
    }

    template <typename Param, size_t I>
    static Param argument(PyObject *const *slots, size_t count) {
        if constexpr (std::is_same_v<Param, RestArguments>)
            return RestArguments(slots + I, count - I);
        else
            return nb::handle(slots[I]);
    }

    template <typename Result, typename... Params>
    static nb::object invoke(Erased erased, PyObject *const *slots, size_t count) {
        auto function = reinterpret_cast<Result (*)(Params...)>(erased);
        return [&]<size_t... I>(std::index_sequence<I...>) -> nb::object {
            if constexpr (std::is_void_v<Result>) {
                function(argument<Params, I>(slots, count)...);
                return nb::none();
            } else {
                return function(argument<Params, I>(slots, count)...);
            }
        }(std::index_sequence_for<Params...>());
    }

    Erased function_;
    Invoke invoke_;
    size_t named_count_;
    bool takes_rest_;
};

// One parameter: a name, with a default value or without one (required).
// The name "*" marks where the keyword-only parameters begin.
struct Parameter {
    Parameter(const char *parameter_name) : name(parameter_name) {}
    Parameter(const char *parameter_name, nb::object value)
        : name(parameter_name), default_value(std::move(value)) {}
    const char *name;
    nb::object default_value;
};

// A list, so that a table of parameters can also be built in steps.
using Parameters = std::vector<Parameter>;
using Annotations = std::vector<std::pair<const char *, nb::object>>;

// An annotation whose declared type is kept as text.
inline std::pair<const char *, nb::object> declared(const char *name, const char *type) {
    return {name, python_str(type)};
}

// A docstring, or none.
class Doc {
public:
    Doc(const char *text = nullptr) : present_(text != nullptr), text_(text ? text : "") {}
    Doc(std::string text) : present_(true), text_(std::move(text)) {}
    explicit operator bool() const { return present_; }
    const std::string &text() const { return text_; }

private:
    bool present_;
    std::string text_;
};

struct FunctionSpec {
    const char *name;
    Parameters params;
    NativeBody body;
    Doc doc = {};  // already in its final form
    Annotations annotations = {};
};

// A new function `module`.`qualname` made from `spec`. The module must be
// loaded: its namespace becomes the function's globals.
nb::object make_function(const FunctionSpec &spec, const std::string &module,
                         const std::string &qualname);

}  // namespace plovarix
