/*
 * Lends a temporary directory to a callback as a pathlib Path, relying on Python's context manager
 * for its removal.
 */
#include "compilers/pb/instance_directory.h"

namespace plovarix {

nb::object in_instance_directory(const std::function<nb::object(nb::handle directory)> &body) {
    return with(import_from("tempfile", "TemporaryDirectory")(), [&](nb::handle name) {
        return body(import_from("pathlib", "Path")(name));
    });
}

}  // namespace plovarix
