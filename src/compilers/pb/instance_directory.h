// The private directory in which a compile writes its instance files.
#pragma once

#include "support/python.h"

namespace plovarix {

// `body` given the path of a new directory in tempfile's, this user's alone,
// which is removed with everything in it afterwards, whatever happens.
nb::object in_instance_directory(const std::function<nb::object(nb::handle directory)> &body);

}  // namespace plovarix
