// Whether an error is a write to standard output that failed, which alone
// of the errors that reach the interpreter's hooks stops a command-line run.
#pragma once

#include "support/python.h"

namespace plovarix {

// An OSError that says so when there is no standard output at all (None,
// closed, or an fd that is not open); None otherwise.
nb::object missing_output();

// What ends a run when `raised` is what a write to a standard output that
// has failed raises: `raised`, or the error of a missing output. None
// otherwise. A pipe or a socket has failed when its reader has gone. A
// file or a device cannot be asked without a write, which could also
// block: its errors of a failed write (a full disk, a failing device)
// count only `in_run`, reported in the thread of a run, where only the
// optimizer's log, which writes to standard output alone, reports errors
// rather than raising them.
nb::object failed_output(nb::handle raised, bool in_run);

// Standard output's fd when it is a pipe or a socket, whose reader can go
// away; -1 otherwise. A terminal that goes sends SIGHUP.
int watched_output();

}  // namespace plovarix
