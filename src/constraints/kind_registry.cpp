/*
 * Keeps one process-wide record of constraint classes, null until filled.
 */
#include "constraints/kind_registry.h"

namespace plovarix {

ConstraintKinds &constraint_kinds() {
    static ConstraintKinds kinds;
    return kinds;
}

}  // namespace plovarix
