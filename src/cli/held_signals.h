// Signals held while a run puts back the interpreter's handlers of them.
// Setting a handler first runs the handlers of the signals that came,
// among them handlers already put back, while the rest of the run is
// still in force. So while they are held, a signal of theirs is only
// noted, and once all is back it is raised again, for what was put back
// to take.
#pragma once

#include <csignal>
#include <vector>

namespace plovarix {

// One at a time, on the main thread.
class HeldSignals {
public:
    // In place of each signal's action, one that notes it; the signals are
    // also blocked in this thread until they are released.
    explicit HeldSignals(std::vector<int> numbers);
    // Releases them: each gets the action to put back, and a signal noted
    // meanwhile is raised again.
    ~HeldSignals();
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;

    // Holds `number` again once the interpreter has set its action anew,
    // as it does when its handler is set, and puts `action` back on
    // release.
    void hold_again(int number, const struct sigaction &action);

private:
    void hold(int number);

    std::vector<int> numbers_;
    struct sigaction actions_[NSIG];
    sigset_t previous_mask_;
};

}  // namespace plovarix
