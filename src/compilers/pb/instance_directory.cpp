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

// A new directory in tempfile's, this user's alone, kept in `kept` before
// it is made, so that no SIGKILL leaves it: its name, and in `path` the
// bytes of its path, which `kept` holds.
nb::object new_kept_directory(nb::bytes &path, std::optional<keeper::KeptDirectory> &kept) {
    nb::object os = import("os"), paths = os.attr("path");
    nb::object parent = paths.attr("abspath")(import_from("tempfile", "gettempdir")());
    for (int attempt = 1;; ++attempt) {
        nb::object name = paths.attr("join")(parent, random_name());
        path = nb::borrow<nb::bytes>(os.attr("fsencode")(name));
        kept.emplace(std::string_view(path.c_str(), path.size()));
        try {
            os.attr("mkdir")(name, 0700);
        } catch (nb::python_error &error) {
            kept.reset();  // the path may be another's
            if (!error.matches(PyExc_FileExistsError) || attempt == TMP_MAX)
                throw;
            continue;
        }
        kept->made();
        return name;
    }
}

}  // namespace

nb::object in_instance_directory(const std::function<nb::object(nb::handle directory)> &body) {
    nb::bytes path;
    // Released once the directory has been removed.
    std::optional<keeper::KeptDirectory> kept;
    nb::object name = new_kept_directory(path, kept);
    nb::object remove_tree = import_from("shutil", "rmtree");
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
        result = body(import_from("pathlib", "Path")(name));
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
