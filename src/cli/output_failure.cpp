/*
 * Decides whether an error means that standard output has failed, by matching the error's type and
 * errno with the state of the stream. standard_output looks at sys.stdout afresh on each call,
 * since the stream can be replaced or closed during a run, and the public functions base their
 * answers on that snapshot.
 */
#include "cli/output_failure.h"

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plovarix {
namespace {

// The fd of a stream, or -1 for a stream of no file.
int fd_of(PyObject *stream) {
    // A stream without a usable fileno, such as an io.StringIO, gives -1, and the Python error is
    // cleared so that it does not leak into the caller's next call.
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
    // A stream of no file is not missing, since it can still be written to. One whose fd is no
    // longer open is: fstat fails on it.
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
    // No events are requested because poll reports these three conditions regardless, and the
    // timeout of 0 keeps it from waiting.
    return poll(&polled, 1, 0) > 0 && (polled.revents & (POLLERR | POLLHUP | POLLNVAL));
}

bool errno_is(nb::handle error, std::initializer_list<int> numbers) {
    nb::object number = error.attr("errno");
    for (int n : numbers)
        if (number.equal(nb::int_(n)))
            return true;
    return false;
}

bool names_a_file(nb::handle error) {
    return !error.attr("filename").is_none() || !error.attr("filename2").is_none();
}

}  // namespace

nb::object missing_output() { return standard_output().missing ? no_output_error() : nb::none(); }

nb::object failed_output(nb::handle raised, Met met) {
    Output output = standard_output();
    bool os_error = is_instance(raised, PyExc_OSError);
    if (output.missing) {
        // What a write raises depends on how the output is missing: AttributeError when sys.stdout
        // is None, ValueError when the stream is closed, EBADF when its fd is.
        bool written = is_instance(raised, PyExc_AttributeError) || is_instance(raised, PyExc_ValueError) ||
                       (os_error && errno_is(raised, {EBADF}));
        return met != Met::elsewhere && written ? no_output_error() : nb::none();
    }
    if (!os_error || output.fd < 0 || isatty(output.fd))
        return nb::none();
    // The errno alone does not tell which pipe broke, so standard output's own reader must be gone
    // as well. An EPIPE from another pipe is left to its caller.
    bool failed = is_pipe(output.status) ? errno_is(raised, {EPIPE, ECONNRESET}) && has_lost_its_reader(output.fd)
                                         : met == Met::in_a_runs_hooks &&
                                               errno_is(raised, {ENOSPC, EDQUOT, EFBIG, EIO}) &&
                                               !names_a_file(raised);
    return failed ? nb::borrow(raised) : nb::none();
}

int watched_output() {
    Output output = standard_output();
    return !output.missing && output.fd >= 0 && is_pipe(output.status) ? output.fd : -1;
}

void silence_standard_output() {
    int fd = standard_output().fd;
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        raise_from_errno(errno);
    // The fd keeps its number, so text still buffered in the stream object goes to the null device
    // when it is flushed.
    if (fd >= 0)
        dup2(null, fd);
    close(null);
}

}  // namespace plovarix
