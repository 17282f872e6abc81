// SIGINT while the optimizer solves. The optimizer handles SIGINT itself
// during each solve, even where SIGINT is ignored, and its handler only
// ends the solve, or not at all when the solve is about to end: the
// interrupt is then lost. Where the program ignores SIGINT, or a
// command-line run takes it (compilers/stopping.h), the solve gives SIGINT
// back as it was from the solve's first callback on, which comes before
// the optimizer's log begins; until then a SIGINT waits, blocked in the
// solving thread. Elsewhere the optimizer keeps it, and a SIGINT ends the
// solve as the optimizer has it.
#pragma once

#include "support/python.h"

namespace plovarix {

// Lives around one optimize(), with the GIL held; solves in several
// threads at once share what was in force before the first of them.
class SigintDuringSolve {
public:
    SigintDuringSolve();
    // Puts back SIGINT's action as it was before the solves, once the last
    // has returned, and lets a SIGINT that waited come.
    ~SigintDuringSolve();
    SigintDuringSolve(const SigintDuringSolve &) = delete;
    SigintDuringSolve &operator=(const SigintDuringSolve &) = delete;

    // The callback to optimize with, which calls `callback` (or nothing).
    nb::object callback(nb::handle callback) const;

private:
    nb::object state_;  // a capsule of the solve's state, which the callback shares
};

}  // namespace plovarix
