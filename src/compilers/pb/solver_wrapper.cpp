// PbSolverWrapper: runs an external PB solver program on one instance file
// and reads its answer.
#include "compilers/pb/pb_module.h"
#include "compilers/pb/solver_answer.h"
#include "compilers/pb/solver_process.h"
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

void init(nb::handle self, nb::handle path, nb::handle args) {
    self.attr("path") = path;
    self.attr("args") = args;
}

// UTF-8 text, as bytes.decode("utf-8") reads it.
nb::object decoded(const std::string &bytes) {
    return steal_checked(PyUnicode_DecodeUTF8(bytes.data(), (Py_ssize_t) bytes.size(), "strict"));
}

nb::object solve(nb::handle self, nb::handle filename) {
    nb::object answer = decoded(run_solver(command_words(self.attr("path"), filename, self.attr("args"))));
    return parse_solver_answer(answer);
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
