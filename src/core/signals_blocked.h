// Every signal blocked in the calling thread while the object lives, for
// a thread or a process started meanwhile to begin with them all blocked.
#pragma once

#include <csignal>
#include <pthread.h>

namespace plovarix {

class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked &) = delete;
    SignalsBlocked &operator=(const SignalsBlocked &) = delete;

private:
    sigset_t previous_;
};

}  // namespace plovarix
