// The interpreter's hooks for errors that have nowhere to go, while
// command-line runs last. The solver's log reports a write that fails (a
// closed or full standard output) in sys.excepthook and then in
// sys.unraisablehook, for each line it still writes: the first such error
// stops the runs, which report it once as they end, and the others are not
// reported. Every other error goes on to the hooks in force before.
#pragma once

namespace plovarix {

// As the first run starts: takes the hooks.
void take_error_hooks();
// As the last run ends: puts back the hooks in force before, where the
// run's are still in force (a hook set since is left as it is).
void put_back_error_hooks();

}  // namespace plovarix
