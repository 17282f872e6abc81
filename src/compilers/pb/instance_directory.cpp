#include "compilers/pb/instance_directory.h"
#include "core/keeper.h"

namespace plovarix {

nb::object in_instance_directory(const std::function<nb::object(nb::handle directory)> &body) {
    nb::object directory = import_from("tempfile", "TemporaryDirectory")();
    auto path = nb::borrow<nb::bytes>(import("os").attr("fsencode")(directory.attr("name")));
    // Released once `with` has removed the directory.
    keeper::KeptDirectory kept({path.c_str(), path.size()});
    return with(directory, [&](nb::handle name) {
        return body(import_from("pathlib", "Path")(name));
    });
}

}  // namespace plovarix
