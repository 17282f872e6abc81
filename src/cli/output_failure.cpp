#include "cli/output_failure.h"

#include <cerrno>
#include <initializer_list>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plovarix {
namespace {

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

// Standard output as it is now.
struct Output {
    bool missing = true;
    int fd = -1;  // -1 for a stream of no file
    struct stat status {};
};

Output standard_output() {
    Output output;
    PyObject *out = PySys_GetObject("stdout");  // borrowed
    if (!out || out == Py_None || is_closed(out))
        return output;
    output.fd = fd_of(out);
    output.missing = output.fd >= 0 && fstat(output.fd, &output.status) != 0;
    return output;
}

nb::object no_output_error() {
    nb::object text = import("os").attr("strerror")(EBADF);
    return nb::handle(PyExc_OSError)(EBADF, text, "<stdout>");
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

nb::object missing_output() { return standard_output().missing ? no_output_error() : nb::none(); }

nb::object failed_output(nb::handle raised, bool in_run) {
    Output output = standard_output();
    if (output.missing) {
        bool written = is_instance(raised, PyExc_AttributeError) || is_instance(raised, PyExc_ValueError) ||
                       (is_instance(raised, PyExc_OSError) && errno_is(raised, {EBADF}));
        return written ? no_output_error() : nb::none();
    }
    if (!is_instance(raised, PyExc_OSError) || output.fd < 0 || isatty(output.fd))
        return nb::none();
    bool failed = is_pipe(output.status) ? errno_is(raised, {EPIPE, ECONNRESET}) && has_lost_its_reader(output.fd)
                                         : in_run && errno_is(raised, {ENOSPC, EDQUOT, EFBIG, EIO});
    return failed ? nb::borrow(raised) : nb::none();
}

int watched_output() {
    Output output = standard_output();
    return !output.missing && output.fd >= 0 && is_pipe(output.status) ? output.fd : -1;
}

}  // namespace plovarix
