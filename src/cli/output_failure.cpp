#include "cli/output_failure.h"

#include <cerrno>
#include <initializer_list>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plovarix {
namespace {

// Standard output's stream, or null.
PyObject *output() {
    PyObject *out = PySys_GetObject("stdout");  // borrowed
    return out == Py_None ? nullptr : out;
}

// The fd of a stream, or -1 for a stream of no file.
int fd_of(PyObject *stream) {
    PyObject *number = PyObject_CallMethod(stream, "fileno", nullptr);
    if (!number) {
        PyErr_Clear();
        return -1;
    }
    int fd = (int) PyLong_AsLong(number);
    Py_DECREF(number);
    PyErr_Clear();
    return fd;
}

bool is_closed(nb::handle stream) {
    try {
        return truthy(nb::getattr(stream, "closed", nb::bool_(false)));
    } catch (nb::python_error &) {
        return false;  // a stream that cannot tell
    }
}

bool is_pipe(const struct stat &status) { return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode); }

bool has_lost_its_reader(int fd) {
    pollfd polled = {fd, 0, 0};
    return poll(&polled, 1, 0) > 0 && (polled.revents & (POLLERR | POLLHUP | POLLNVAL));
}

bool errno_is(nb::handle error, std::initializer_list<int> numbers) {
    nb::object number = error.attr("errno");
    for (int n : numbers)
        if (number.equal(nb::int_(n)))
            return true;
    return false;
}

}  // namespace

nb::object missing_output() {
    PyObject *out = output();
    struct stat status;
    int fd = out ? fd_of(out) : -1;
    if (out && !is_closed(out) && (fd < 0 || fstat(fd, &status) == 0))
        return nb::none();
    nb::object text = import("os").attr("strerror")(EBADF);
    return nb::handle(PyExc_OSError)(EBADF, text, "<stdout>");
}

nb::object failed_output(nb::handle raised, bool in_run) {
    if (nb::object missing = missing_output(); !missing.is_none()) {
        bool written = is_instance(raised, PyExc_AttributeError) || is_instance(raised, PyExc_ValueError) ||
                       (is_instance(raised, PyExc_OSError) && errno_is(raised, {EBADF}));
        return written ? missing : nb::none();
    }
    int fd = fd_of(output());
    struct stat status;
    if (!is_instance(raised, PyExc_OSError) || fd < 0 || fstat(fd, &status) != 0 || isatty(fd))
        return nb::none();
    bool failed = is_pipe(status) ? errno_is(raised, {EPIPE, ECONNRESET}) && has_lost_its_reader(fd)
                                  : in_run && errno_is(raised, {ENOSPC, EDQUOT, EFBIG, EIO});
    return failed ? nb::borrow(raised) : nb::none();
}

int watched_output() {
    PyObject *out = output();
    int fd = out ? fd_of(out) : -1;
    struct stat status;
    return fd >= 0 && fstat(fd, &status) == 0 && is_pipe(status) ? fd : -1;
}

}  // namespace plovarix
