// PbSolverWrapper: runs an external PB solver program on one instance file
// and reads its answer.
#include "compilers/pb/pb_module.h"
#include "compilers/pb/solver_answer.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

// The words of the path's text, then the file name as one word (a name
// with blanks or quotes must not turn into further arguments), then the
// extra arguments as they stand.
nb::list command_words(nb::handle path, nb::handle filename, nb::handle args) {
    if (path.is_none())
        raise(PyExc_FileNotFoundError, "No pb solver program: the solver path is None");
    nb::list words = list_of(import_from("shlex", "split")(nb::str(path)));
    if (nb::len(words) == 0)
        raise(PyExc_FileNotFoundError, "No pb solver program: the solver path names none");
    words.append(nb::str(filename));
    for (nb::handle arg : args)
        words.append(arg);
    return words;
}

// The solver and whatever it starts (a wrapper script, say) form a process
// group of their own, which is killed whole.
void kill_group(nb::handle child) {
    try {
        import("os").attr("killpg")(child.attr("pid"), import("signal").attr("SIGKILL"));
    } catch (nb::python_error &e) {
        if (!e.matches(PyExc_ProcessLookupError))
            throw;
    }
}

// Runs the command to its end with both pipes drained together, and gives
// its standard output. The solver runs in a session of its own, with the
// null device as its standard input, which stays the caller's; on an
// interruption or any other error its whole process group is killed, and
// the solver reaped, before the error goes on.
nb::object run(nb::list words) {
    nb::object subprocess = import("subprocess");
    nb::object pipe = subprocess.attr("PIPE");
    nb::object child = subprocess.attr("Popen")(
        words, nb::arg("stdin") = subprocess.attr("DEVNULL"), nb::arg("stdout") = pipe,
        nb::arg("stderr") = pipe, nb::arg("start_new_session") = true);
    // Leaving, the child's pipes are closed and the child reaped.
    auto [out, err] = unpack<2>(with(child, [](nb::handle child) {
        try {
            return child.attr("communicate")();
        } catch (...) {
            kill_group(child);
            child.attr("wait")();
            throw;
        }
    }));
    nb::object status = child.attr("returncode");
    if (truthy(status)) {
        nb::object error = subprocess.attr("CalledProcessError")(
            status, words, nb::arg("output") = out, nb::arg("stderr") = err);
        raise(error);
    }
    return out;
}

void init(nb::handle self, nb::handle path, nb::handle args) {
    self.attr("path") = path;
    self.attr("args") = args;
}

nb::object solve(nb::handle self, nb::handle filename) {
    nb::object out = run(command_words(self.attr("path"), filename, self.attr("args")));
    return parse_solver_answer(out.attr("decode")("utf-8"));
}

}  // namespace

nb::object define_pb_solver_wrapper() {
    return ClassBuilder("plovarix.compilers.pb", "PbSolverWrapper")
        .doc("Wraps a PseudoBoolean solver that follows the PB competition input and output formats.")
        .instance_attributes({"args", "path"})
        .method({"__init__", {"self", "path", "args"}, init, nullptr,
                 {declared("path", "Union[str, PathLike]"), declared("args", "List[str]")}})
        .method({"solve", {"self", "filename"}, solve, nullptr,
                 {declared("filename", "Union[str, PathLike]"), declared("return", "PbSolverResult")}})
        .build();
}

}  // namespace plovarix
