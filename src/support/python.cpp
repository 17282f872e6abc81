/*
 * Carries errors both ways between C++ and the interpreter, and wraps common object operations so
 * that a failure surfaces as a C++ exception. A C API call that fails leaves its error pending,
 * and the helpers turn that into a thrown nb::python_error. At the edge of native code
 * restore_current_exception does the reverse and makes the exception in flight the pending error
 * again. The conversions, `with`, unpacking and printing below build on this pairing, so their
 * callers need no status checks.
 */
#include "support/python.h"
#include "support/interpreter_exit.h"

#include <cerrno>

namespace plovarix {

void raise(PyObject *type, const char *message) {
    PyErr_SetString(type, message);
    throw nb::python_error();
}

void raise(PyObject *type) {
    PyErr_SetNone(type);
    throw nb::python_error();
}

void raise(PyObject *type, const std::string &message) {
    raise(type, message.c_str());
}

void raise_instance(nb::handle error) {
    // Passing the instance with its own type raises that very object, with its attributes and
    // identity intact.
    PyErr_SetObject((PyObject *) Py_TYPE(error.ptr()), error.ptr());
    throw nb::python_error();
}

void raise_from_errno(int error) {
    // PyErr_SetFromErrno reads the global errno, which later calls may have changed since the
    // failure. It also picks the OSError subclass: ENOENT gives FileNotFoundError.
    errno = error;
    PyErr_SetFromErrno(PyExc_OSError);
    throw nb::python_error();
}

// Must run while an exception is being handled, since a bare `throw;` with none active terminates
// the process. The order of the handlers matters: the forced unwind of an ending thread must not
// be swallowed by `catch (...)`, and the specific types come before std::exception, which is their
// base.
void restore_current_exception() noexcept {
    try {
        throw;
    } catch (abi::__forced_unwind &) {
        wait_for_the_process_to_end();
    } catch (nb::python_error &e) {
        e.restore();
    } catch (nb::builtin_exception &e) {
        // Kinds not listed in the switch stay a RuntimeError.
        PyObject *type = PyExc_RuntimeError;
        switch (e.type()) {
            case nb::exception_type::type_error: type = PyExc_TypeError; break;
            case nb::exception_type::value_error: type = PyExc_ValueError; break;
            case nb::exception_type::key_error: type = PyExc_KeyError; break;
            case nb::exception_type::index_error: type = PyExc_IndexError; break;
            case nb::exception_type::attribute_error: type = PyExc_AttributeError; break;
            default: break;
        }
        PyErr_SetString(type, e.what());
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "an unknown C++ exception");
    }
}

void write_unraisable_current_exception() noexcept {
    restore_current_exception();
    PyErr_WriteUnraisable(nullptr);
}

void write_unraisable(nb::handle error) noexcept {
    PyErr_SetObject((PyObject *) Py_TYPE(error.ptr()), error.ptr());
    PyErr_WriteUnraisable(nullptr);
}

// An error set from C with no value (a signal's KeyboardInterrupt, a raise
// without message) or with a bare message gets its exception object only
// when normalized, which the interpreter does from 3.12 on when it sets it.
static void normalize_error() {
#if PY_VERSION_HEX < 0x030C0000
    PyObject *type, *value, *traceback;
    // Fetching clears the pending error and hands over its three references; PyErr_Restore below
    // takes them back.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback)
        PyException_SetTraceback(value, traceback);
    PyErr_Restore(type, value, traceback);
#endif
}

nb::object exception_of(const nb::python_error &error) {
    // Restoring uses up the error, so a copy is restored and the caller's stays usable. The
    // temporary python_error below then fetches the normalized error, which leaves nothing pending
    // on return.
    nb::python_error copy(error);
    copy.restore();
    normalize_error();
    return nb::borrow(nb::python_error().value());
}

nb::object with(nb::handle manager, const std::function<nb::object(nb::handle value)> &body) {
    nb::handle type = (PyObject *) Py_TYPE(manager.ptr());
    // Both methods are looked up before either runs, so a manager without __exit__ fails before it
    // is entered. They come from the type, hence the manager is passed explicitly.
    nb::object enter = type.attr("__enter__"), exit = type.attr("__exit__");
    // Either may wait: for a lock, or for the writes of a file's closing.
    nb::object value = call_that_may_wait(enter, manager);
    nb::object result;
    try {
        result = body(value);
    } catch (...) {
        // Any C++ exception becomes a Python error first, so that __exit__ sees a type, value and
        // traceback even for a std::bad_alloc. Constructing `error` then clears the pending state,
        // as Python code must not be called with an error set.
        restore_current_exception();
        normalize_error();
        nb::python_error error;
        nb::object traceback = error.traceback();
        // If __exit__ itself raises, its exception leaves from here in place of the body's.
        nb::object suppress = call_that_may_wait(exit, manager, error.type(), error.value(),
                                                 traceback.is_valid() ? traceback : nb::none());
        if (!truthy(suppress))
            throw error;
        return nb::none();
    }
    // Outside the try block, so an error raised by this call does not lead to a second __exit__.
    call_that_may_wait(exit, manager, Py_None, Py_None, Py_None);
    return result;
}

PyObject *checked(PyObject *result) {
    // A null result must come with a pending error, which the exception takes over.
    if (!result)
        throw nb::python_error();
    return result;
}

nb::object import(const char *module) {
    return steal_checked(PyImport_ImportModule(module));
}

nb::object import_from(const char *module, const char *name) {
    nb::object mod = import(module);
    PyObject *value = PyObject_GetAttrString(mod.ptr(), name);
    if (!value) {
        // Errors other than a missing attribute pass through unchanged.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            throw nb::python_error();
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError, "cannot import name '%s' from '%s'",
                     name, module);
        throw nb::python_error();
    }
    return nb::steal(value);
}

// Fills `values` as it goes, so a failure leaves the earlier slots set. With count 2, one item
// fails at i = 1 with "expected 2, got 1"; three items fill both slots and then fail.
void unpack_into(nb::handle item, nb::object *values, size_t count) {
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
    for (size_t i = 0; i < count; ++i) {
        PyObject *value = PyIter_Next(items.ptr());
        if (!value) {
            // Null means either exhausted or failed; an error from the iterator keeps precedence
            // over the count message.
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected %zu, got %zu)",
                             count, i);
            throw nb::python_error();
        }
        values[i] = nb::steal(value);
    }
    // One extra item is enough to decide, so an endless iterator ends here too.
    if (PyObject *extra = PyIter_Next(items.ptr())) {
        Py_DECREF(extra);
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zu)", count);
        throw nb::python_error();
    }
    if (PyErr_Occurred())
        throw nb::python_error();
}

std::string_view utf8_view(nb::handle text) {
    Py_ssize_t size = 0;
    const char *data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (!data)
        throw nb::python_error();
    return {data, (size_t) size};
}

std::string utf8(nb::handle text) { return std::string(utf8_view(text)); }

// The str is a temporary, so the text has to be copied out; a view would dangle on return.
std::string utf8_str(nb::handle obj) { return utf8(steal_checked(PyObject_Str(obj.ptr()))); }

std::string utf8_repr(nb::handle obj) { return utf8(steal_checked(PyObject_Repr(obj.ptr()))); }

int64_t int64_of(nb::handle value) {
    long long v = PyLong_AsLongLong(value.ptr());
    // -1 is also a valid value, so the pending error tells the two apart.
    if (v == -1 && PyErr_Occurred())
        throw nb::python_error();
    return v;
}

std::optional<int64_t> exact_int64(nb::handle value) {
    if (!PyLong_CheckExact(value.ptr()))
        return std::nullopt;
    int overflow = 0;
    // Overflow is reported through the flag without raising: 2**63 - 1 is returned, 2**63 gives
    // nothing.
    long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow)
        return std::nullopt;
    return v;
}

bool truthy(nb::handle obj) {
    int result = PyObject_IsTrue(obj.ptr());
    if (result < 0)
        throw nb::python_error();
    return result != 0;
}

// Hands `text` to sys.stdout (or another sys stream) in one write.
static void write_out(std::string_view text, const char *stream = "stdout") {
    PyObject *out = PySys_GetObject(stream);  // borrowed
    if (!out || out == Py_None)
        return;  // print() writes nowhere without a stream, too
    nb::object write = steal_checked(PyObject_GetAttr(out, interned<"write">().ptr()));
    call_that_may_wait(write, python_str(text));
}

void print_line(std::string_view line) {
    std::string buffer(line);
    buffer += '\n';
    write_out(buffer);
}

void print_error_line(std::string_view line) {
    std::string buffer(line);
    buffer += '\n';
    write_out(buffer, "stderr");
}

// Flushes after a whole line, once 65536 bytes or more are pending, so a line is not split between
// writes. What remains below that needs a final flush() from the caller.
void BatchedLines::add(std::string_view line) {
    constexpr size_t kBatch = 64 * 1024;
    pending_ += line;
    pending_ += '\n';
    if (pending_.size() >= kBatch)
        flush();
}

void BatchedLines::flush() {
    if (pending_.empty())
        return;
    std::string text;
    // Emptied before writing: if the write raises, the same lines are not written again by a later
    // flush.
    text.swap(pending_);
    write_out(text);
}

void warn_user(const char *message) {
    // A warnings filter set to "error" turns the warning into an exception, reported here as a
    // negative status.
    if (PyErr_WarnEx(PyExc_UserWarning, message, 1) < 0)
        throw nb::python_error();
}

}  // namespace plovarix
