#include "compilers/pb/instance_directory.h"
#include "core/keeper.h"
#include "support/interpreter_exit.h"

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace plovarix {
namespace {

// "tmp" and 8 random characters, as tempfile names its directories.
nb::str random_name() {
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    auto random = nb::borrow<nb::bytes>(import("os").attr("urandom")(8));
    std::string name = "tmp";
    for (size_t i = 0; i < random.size(); ++i)
        name += kCharacters[(unsigned char) random.c_str()[i] % (sizeof kCharacters - 1)];
    return python_str(name);
}

}  // namespace

nb::object in_instance_directory(const std::function<nb::object(nb::handle directory)> &body) {
    nb::object os = import("os"), paths = os.attr("path");
    nb::object parent = paths.attr("abspath")(import_from("tempfile", "gettempdir")());
    nb::object remove_tree = import_from("shutil", "rmtree"), path_of = import_from("pathlib", "Path");
    nb::object name;
    nb::bytes path;
    // Kept before the directory is made, so that no SIGKILL leaves it;
    // released once it has been removed.
    std::optional<keeper::KeptDirectory> kept;
    for (int attempt = 1;; ++attempt) {
        name = paths.attr("join")(parent, random_name());
        path = nb::borrow<nb::bytes>(os.attr("fsencode")(name));
        kept.emplace(std::string_view(path.c_str(), path.size()));
        try {
            os.attr("mkdir")(name, 0700);
            break;
        } catch (nb::python_error &error) {
            kept.reset();  // the path may be another's
            if (!error.matches(PyExc_FileExistsError) || attempt == TMP_MAX)
                throw;
        }
    }
    kept->made();
    // From here on, whatever happens, the directory goes; an error of its
    // removal goes on in place of the body's, as from TemporaryDirectory.
    // A child forked meanwhile that unwinds the body leaves it to this
    // process, whose instance it holds.
    pid_t maker = getpid();
    auto remove = [&] {
        if (getpid() == maker)
            remove_tree(name);
    };
    nb::object result;
    try {
        result = body(path_of(name));
    } catch (abi::__forced_unwind &) {
        wait_for_the_process_to_end();
    } catch (...) {
        remove();
        throw;
    }
    remove();
    return result;
}

}  // namespace plovarix
