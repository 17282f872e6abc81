// Whether an error is a write to standard output that failed, which alone
// of the errors that reach the interpreter's hooks stops a command-line run.
#pragma once

#include "support/python.h"

namespace plovarix {

// An OSError that says so when there is no standard output at all (None,
// closed, or an fd that is not open); None otherwise.
nb::object missing_output();

// Where an error was met: raised out of a run's body, reported in the
// interpreter's hooks in a thread that runs a run, or elsewhere.
enum class Met { in_a_runs_body, in_a_runs_hooks, elsewhere };

// What ends a run when `raised` is what a write to a standard output that
// has failed raises: `raised`, or the error of a missing output. None
// otherwise.
// - A pipe or a socket has failed when its reader has gone, wherever the
//   error was met.
// - A missing output counts for a run's own errors, in its body or its
//   hooks.
// - A file or a device cannot be asked without a write, which could also
//   block: the errors of a failed write (a full disk, a failing device)
//   count only in the hooks of a run's thread, where only the optimizer's
//   log, which writes to standard output alone, reports errors rather
//   than raising them; and only without a file name, which a write to a
//   stream never gives. A run's body raises its own.
nb::object failed_output(nb::handle raised, Met met);

// Standard output's fd when it is a pipe or a socket, whose reader can go
// away; -1 otherwise. A terminal that goes sends SIGHUP.
int watched_output();

// Points standard output's fd at the null device, for the interpreter's
// last flush to meet no closed pipe.
void silence_standard_output();

}  // namespace plovarix
