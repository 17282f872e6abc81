// One signal's set, and its default action: what several places that
// take a signal over need, each async-signal-safe.
#pragma once

#include <csignal>

namespace plovarix {

// The set that holds `number` alone.
inline sigset_t set_of(int number) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    return only;
}

// Sets `number` to its default action.
inline void set_default_action(int number) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(number, &default_action, nullptr);
}

}  // namespace plovarix
