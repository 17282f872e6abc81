/*
 * Turns C++ bodies into Python callables that bind arguments and word their errors as the
 * interpreter's own functions do. make_function checks a spec against its body and fills a
 * NativeFunction, whose type is readied on first use. A call enters through the vectorcall
 * pointer: bind spreads the arguments over one slot per parameter, adds the defaults and reports
 * mismatches, and then the body runs on the slots. The garbage collection hooks share the object's
 * fields with make_function and must cope with one that is only partly filled.
 */
#include "support/native_function.h"

#include <structmember.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

namespace plovarix {
namespace {

// The object behind each function. tp_alloc zero-fills it, so a field not yet set reads as null.
// The names, dicts and tuple are owned references, and so are the entries of defaults.
struct NativeFunction {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    NativeBody body;  // constructed in place, and never destroyed
    PyObject *name;
    PyObject *qualname;
    PyObject *module;
    PyObject *globals;  // the namespace of the module it was made in
    PyObject *doc;
    PyObject *dict;
    PyObject *annotations;
    PyObject *weakrefs;
    PyObject *param_names;  // tuple of interned texts
    PyObject **defaults;    // one per parameter, null when required
    // Parameters below this index can be given by position or keyword, those from it up to
    // param_count by keyword only.
    Py_ssize_t positional_count;
};

// dealloc frees the object's memory without running NativeBody's destructor.
static_assert(std::is_trivially_destructible_v<NativeBody>, "a native body must need no destruction");

NativeFunction *as_function(PyObject *self) { return (NativeFunction *) self; }

Py_ssize_t param_count(NativeFunction *f) { return PyTuple_GET_SIZE(f->param_names); }

const char *param_name(NativeFunction *f, Py_ssize_t i) {
    return PyUnicode_AsUTF8(PyTuple_GET_ITEM(f->param_names, i));
}

// The index of the parameter called `keyword`, or -1. Parameter names are interned, as keywords
// written in a call usually are, so comparing pointers can settle it cheaply; the second pass
// compares characters, for an equal text that is another object.
Py_ssize_t find_param(NativeFunction *f, PyObject *keyword) {
    Py_ssize_t n = param_count(f);
    for (Py_ssize_t i = 0; i < n; ++i)
        if (PyTuple_GET_ITEM(f->param_names, i) == keyword)
            return i;
    for (Py_ssize_t i = 0; i < n; ++i) {
        int eq = PyUnicode_Compare(PyTuple_GET_ITEM(f->param_names, i), keyword);
        if (eq == 0)
            return i;
    }
    return -1;
}

// The interpreter's wording: 'a', 'a' and 'b', 'a', 'b' and 'c'.
std::string name_list(const std::vector<std::string> &names) {
    // Two names give 'a' and 'b'; three give 'a', 'b', and 'c', with a comma before the "and".
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += (i + 1 == names.size()) ? (names.size() > 2 ? ", and " : " and ") : ", ";
        out += "'" + names[i] + "'";
    }
    return out;
}

// Runs after the defaults are in, so an empty slot is a required parameter that was not given.
// Positional parameters are looked at first, and keyword-only ones are reported only when no
// positional one is missing. Returns true with the error set.
bool report_missing(NativeFunction *f, PyObject **slots) {
    for (int keyword_only = 0; keyword_only < 2; ++keyword_only) {
        std::vector<std::string> missing;
        Py_ssize_t lo = keyword_only ? f->positional_count : 0;
        Py_ssize_t hi = keyword_only ? param_count(f) : f->positional_count;
        for (Py_ssize_t i = lo; i < hi; ++i)
            if (!slots[i])
                missing.push_back(param_name(f, i));
        if (missing.empty())
            continue;
        PyErr_Format(PyExc_TypeError, "%U() missing %zu required %s argument%s: %s",
                     f->qualname, missing.size(),
                     keyword_only ? "keyword-only" : "positional",
                     missing.size() == 1 ? "" : "s", name_list(missing).c_str());
        return true;
    }
    return false;
}

void report_too_many(NativeFunction *f, size_t given) {
    // Counts the leading parameters without a default. For (a, b=1) called with three values,
    // required is 1 and positional_count 2, which gives "takes from 1 to 2 positional arguments
    // but 3 were given".
    Py_ssize_t required = 0;
    while (required < f->positional_count && !f->defaults[required])
        ++required;
    if (required == f->positional_count)
        PyErr_Format(PyExc_TypeError, "%U() takes %zd positional argument%s but %zu %s given",
                     f->qualname, f->positional_count,
                     f->positional_count == 1 ? "" : "s", given, given == 1 ? "was" : "were");
    else
        PyErr_Format(PyExc_TypeError,
                     "%U() takes from %zd to %zd positional arguments but %zu %s given",
                     f->qualname, required, f->positional_count, given,
                     given == 1 ? "was" : "were");
}

// Bind the call's arguments to the parameters; false with the error set.
bool bind(NativeFunction *f, PyObject *const *args, size_t nargs, PyObject *kwnames,
          PyObject **slots) {
    // The slots get borrowed references, from the caller's arguments or from f->defaults, so a
    // failure has nothing to release. For (a, b=2, *, c) the call (1, c=3) fills slots 0 and 2
    // from the arguments and slot 1 from the defaults.
    Py_ssize_t n = param_count(f);
    for (Py_ssize_t i = 0; i < n; ++i)
        slots[i] = nullptr;
    // Must come before the copy, which would otherwise write surplus arguments into keyword-only
    // slots or past the end of the array.
    if ((Py_ssize_t) nargs > f->positional_count) {
        report_too_many(f, nargs);
        return false;
    }
    for (size_t i = 0; i < nargs; ++i)
        slots[i] = args[i];
    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject *keyword = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t i = find_param(f, keyword);
        if (i < 0) {
            PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%U'",
                         f->qualname, keyword);
            return false;
        }
        // Defaults are not in yet, so a filled slot means that this parameter was already given,
        // by position or by an earlier keyword.
        if (slots[i]) {
            PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%U'",
                         f->qualname, keyword);
            return false;
        }
        // The vectorcall convention puts the keyword values right after the positional ones, in
        // the order of kwnames.
        slots[i] = args[nargs + k];
    }
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!slots[i])
            slots[i] = f->defaults[i];
    return !report_missing(f, slots);
}

PyObject *call(PyObject *self, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
    NativeFunction *f = as_function(self);
    // Large enough for any function, because make_function refuses a longer parameter table.
    PyObject *slots[kMaxParameters];
    try {
        if (!bind(f, args, PyVectorcall_NARGS(nargsf), kwnames, slots))
            return nullptr;
        nb::object result = f->body(slots, (size_t) param_count(f));
        return result.release().ptr();
    } catch (...) {
        // A C++ exception must not pass through the interpreter's C frames: it becomes the current
        // Python error, and the null result reports it.
        restore_current_exception();
    }
    return nullptr;
}

// Read from an instance, the function becomes a bound method; read from the class, where obj is
// null, it stays itself.
PyObject *descr_get(PyObject *self, PyObject *obj, PyObject *) {
    if (!obj || obj == Py_None)
        return new_ref(self);
    return PyMethod_New(self, obj);
}

PyObject *repr(PyObject *self) {
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->qualname, self);
}

int traverse(PyObject *self, visitproc visit, void *arg) {
    NativeFunction *f = as_function(self);
    Py_VISIT(f->name);
    Py_VISIT(f->qualname);
    Py_VISIT(f->module);
    Py_VISIT(f->globals);
    Py_VISIT(f->doc);
    Py_VISIT(f->dict);
    Py_VISIT(f->annotations);
    Py_VISIT(f->param_names);
    // param_count reads param_names, so the defaults can be visited only when both are set.
    // make_function sets defaults first, and until the names follow there is no length to go by.
    if (f->defaults && f->param_names)
        for (Py_ssize_t i = 0; i < param_count(f); ++i)
            Py_VISIT(f->defaults[i]);
    return 0;
}

int clear(PyObject *self) {
    NativeFunction *f = as_function(self);
    // The defaults go before param_names, whose length is their count. Py_CLEAR leaves null
    // behind, so when dealloc calls this again after the collector has, nothing is released twice.
    if (f->defaults && f->param_names)
        for (Py_ssize_t i = 0; i < param_count(f); ++i)
            Py_CLEAR(f->defaults[i]);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->module);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->doc);
    Py_CLEAR(f->dict);
    Py_CLEAR(f->annotations);
    Py_CLEAR(f->param_names);
    return 0;
}

void dealloc(PyObject *self) {
    NativeFunction *f = as_function(self);
    // Untracked first, so that a collection started by the releases below does not visit an object
    // being taken apart.
    PyObject_GC_UnTrack(self);
    if (f->weakrefs)
        PyObject_ClearWeakRefs(self);
    clear(self);
    // The array is freed here and not in clear, which the collector may run while the object is
    // still referenced.
    PyMem_Free(f->defaults);
    Py_TYPE(self)->tp_free(self);
}

PyObject *get_annotations(PyObject *self, void *) {
    NativeFunction *f = as_function(self);
    // Made on first reading and then kept, so that what a caller adds to the dict is still there
    // on the next reading.
    if (!f->annotations) {
        f->annotations = PyDict_New();
        if (!f->annotations)
            return nullptr;
    }
    return new_ref(f->annotations);
}

int set_annotations(PyObject *self, PyObject *value, void *) {
    if (value && value != Py_None && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    NativeFunction *f = as_function(self);
    // None drops the dict, and the next reading makes an empty one.
    Py_XSETREF(f->annotations, value == Py_None ? nullptr : new_ref(value));
    return 0;
}

PyObject *get_text_signature(PyObject *self, void *) {
    NativeFunction *f = as_function(self);
    try {
        std::string text = "(";
        // For a positional a and a keyword-only b with default 1 the text is (a, *, b=1): the star
        // goes before the first parameter past the positional ones.
        for (Py_ssize_t i = 0; i < param_count(f); ++i) {
            if (i > 0)
                text += ", ";
            if (i == f->positional_count)
                text += "*, ";
            text += param_name(f, i);
            if (f->defaults[i]) {
                text += "=";
                text += utf8_repr(f->defaults[i]);
            }
        }
        text += ")";
        return python_str(text).release().ptr();
    } catch (...) {
        restore_current_exception();
    }
    return nullptr;
}

// __name__ and __qualname__ stay texts, as on the interpreter's own
// functions: the repr and the argument errors print them. `refusal` is the
// interpreter's message for anything else, deletion included.
template <PyObject *NativeFunction::*text>
PyObject *get_text(PyObject *self, void *) {
    return new_ref(as_function(self)->*text);
}

template <PyObject *NativeFunction::*text>
int set_text(PyObject *self, PyObject *value, void *refusal) {
    if (!value || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, (const char *) refusal);
        return -1;
    }
    Py_SETREF(as_function(self)->*text, new_ref(value));
    return 0;
}

// Pickled by reference, as the interpreter's functions are: the text makes
// pickle store the module and the qualified name and check that they lead
// back to this very object, and makes copy give the object itself.
PyObject *reduce(PyObject *self, PyObject *) {
    return new_ref(as_function(self)->qualname);
}

PyMethodDef methods[] = {
    {"__reduce__", reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef members[] = {
    {"__module__", T_OBJECT, offsetof(NativeFunction, module), 0, nullptr},
    // Where typing.get_type_hints resolves annotations kept as text.
    {"__globals__", T_OBJECT, offsetof(NativeFunction, globals), READONLY, nullptr},
    {"__doc__", T_OBJECT, offsetof(NativeFunction, doc), 0, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// The last value of an entry is passed to its getter and setter: for __name__ and __qualname__ it
// is the message that set_text raises.
PyGetSetDef getset[] = {
    {"__name__", get_text<&NativeFunction::name>, set_text<&NativeFunction::name>, nullptr,
     const_cast<char *>("__name__ must be set to a string object")},
    {"__qualname__", get_text<&NativeFunction::qualname>, set_text<&NativeFunction::qualname>,
     nullptr, const_cast<char *>("__qualname__ must be set to a string object")},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__text_signature__", get_text_signature, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The method descriptor flag lets the interpreter call obj.method(x) by putting obj before the
// arguments, without making a bound method, so descr_get has to bind in the same way. With no
// tp_new, Python code cannot create instances by calling the type; they come from make_function,
// which sets the body and the vectorcall pointer.
PyTypeObject function_type_object = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "plovarix.function",
    .tp_basicsize = sizeof(NativeFunction),
    .tp_dealloc = dealloc,
    .tp_vectorcall_offset = offsetof(NativeFunction, vectorcall),
    .tp_repr = repr,
    .tp_call = PyVectorcall_Call,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                Py_TPFLAGS_METHOD_DESCRIPTOR,
    .tp_traverse = traverse,
    .tp_clear = clear,
    .tp_weaklistoffset = offsetof(NativeFunction, weakrefs),
    .tp_methods = methods,
    .tp_members = members,
    .tp_getset = getset,
    .tp_descr_get = descr_get,
    .tp_dictoffset = offsetof(NativeFunction, dict),
};

PyTypeObject *function_type() {
    // The ready flag keeps later calls from preparing the type again.
    if (!(function_type_object.tp_flags & Py_TPFLAGS_READY) &&
        PyType_Ready(&function_type_object) < 0)
        throw nb::python_error();
    return &function_type_object;
}

// The namespace of the loaded module `name`, as a function defined there
// has for its globals.
PyObject *module_namespace(const std::string &name) {
    nb::object module = nb::steal(PyImport_GetModule(python_str(name).ptr()));
    // A module that is not loaded gives null without an error, so a real error has to be passed on
    // before null is taken to mean that.
    if (PyErr_Occurred())
        throw nb::python_error();
    if (!module.is_valid() || !PyModule_Check(module.ptr()))
        raise(PyExc_SystemError, "cannot make a function of " + name + ": the module is not loaded");
    // PyModule_GetDict only lends the dict, and the function keeps a reference of its own.
    return new_ref(PyModule_GetDict(module.ptr()));
}

}  // namespace

nb::object make_function(const FunctionSpec &spec, const std::string &module,
                         const std::string &qualname) {
    if (spec.params.size() > kMaxParameters)
        raise(PyExc_SystemError, "too many parameters for a native function");
    // The C++ body and the table of parameters must agree.
    size_t listed = (size_t) std::count_if(spec.params.begin(), spec.params.end(),
                                           [](const Parameter &p) { return std::strcmp(p.name, "*") != 0; });
    size_t named = spec.body.named_count();
    // The star only marks where keyword-only parameters begin and is not counted: (a, *, b) lists
    // 2. A body that takes a rest may name fewer parameters than the table lists, any other must
    // name exactly as many.
    if (spec.body.takes_rest() ? named > listed : named != listed)
        raise(PyExc_SystemError, module + "." + qualname + ": its C++ body takes " + std::to_string(named) +
                                     (spec.body.takes_rest() ? " parameters and more" : " parameters") +
                                     ", its table lists " + std::to_string(listed));
    PyTypeObject *type = function_type();
    // Owned from here on: an exception below releases the object through dealloc, which skips the
    // fields still null.
    nb::object self = steal_checked(type->tp_alloc(type, 0));
    NativeFunction *f = as_function(self.ptr());
    f->vectorcall = call;
    // tp_alloc gives zeroed memory, not a constructed NativeBody, so the copy is constructed in
    // place.
    new (&f->body) NativeBody(spec.body);

    nb::list names;
    std::vector<nb::object> defaults;
    Py_ssize_t positional_count = -1;
    for (const Parameter &p : spec.params) {
        if (std::strcmp(p.name, "*") == 0) {
            // For (a, *, b) names holds one entry when the star comes, so positional_count is 1.
            // The star gets no slot, and b becomes index 1.
            positional_count = (Py_ssize_t) names.size();
            continue;
        }
        PyObject *name = checked(PyUnicode_InternFromString(p.name));
        names.append(nb::steal(name));
        defaults.push_back(p.default_value);
    }
    f->positional_count = positional_count < 0 ? (Py_ssize_t) names.size() : positional_count;
    // The extra entry keeps the requested size above zero for a function without parameters.
    f->defaults = (PyObject **) PyMem_Calloc(defaults.size() + 1, sizeof(PyObject *));
    if (!f->defaults)
        throw std::bad_alloc();
    // Each default is a reference that clear gives back later. Null marks a required parameter,
    // which is how report_too_many and bind read it.
    for (size_t i = 0; i < defaults.size(); ++i)
        f->defaults[i] = defaults[i].is_valid() ? defaults[i].inc_ref().ptr() : nullptr;
    f->param_names = nb::tuple(names).release().ptr();

    f->name = python_str(spec.name).release().ptr();
    f->qualname = python_str(qualname).release().ptr();
    f->module = python_str(module).release().ptr();
    f->globals = module_namespace(module);
    f->doc = spec.doc ? python_str(spec.doc.text()).release().ptr() : new_ref(Py_None);
    // Without annotations the field stays null, and get_annotations makes the empty dict when it
    // is asked for.
    if (!spec.annotations.empty()) {
        nb::dict annotations;
        for (const auto &[name, value] : spec.annotations)
            annotations[name] = value;
        f->annotations = annotations.release().ptr();
    }
    return self;
}

}  // namespace plovarix
