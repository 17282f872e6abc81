// The documentation texts that several constraint kinds share.
#pragma once

#include <string>

namespace plovarix {

// Documentation texts that several kinds share.
extern const char *const kDocGetArity;
extern const char *const kDocGetVars;
extern const char *const kDocGetTruthValue;
extern const char *const kDocGenConstraints;
std::string reify_doc(const char *meaning);

}  // namespace plovarix
