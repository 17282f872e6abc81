#include "cli/held_signals.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <utility>

namespace plovarix {
namespace {

// One bit a signal that came while held, from signal 1 on.
std::atomic<uint64_t> came{0};
static_assert(NSIG - 1 <= 64, "a bit for each signal");

uint64_t bit(int number) { return uint64_t(1) << (number - 1); }

void note(int number) { came.fetch_or(bit(number)); }

}  // namespace

HeldSignals::HeldSignals(std::vector<int> numbers) : numbers_(std::move(numbers)) {
    sigset_t held;
    sigemptyset(&held);
    for (int number : numbers_)
        sigaddset(&held, number);
    pthread_sigmask(SIG_BLOCK, &held, &previous_mask_);
    for (int number : numbers_)
        hold(number);
}

void HeldSignals::hold(int number) {
    struct sigaction noting {};
    noting.sa_handler = note;
    sigfillset(&noting.sa_mask);
    sigaction(number, &noting, &actions_[number]);
}

void HeldSignals::hold_again(int number, const struct sigaction &action) {
    hold(number);
    actions_[number] = action;
}

HeldSignals::~HeldSignals() {
    for (int number : numbers_)
        sigaction(number, &actions_[number], nullptr);
    // A signal that came to this thread meanwhile waits, blocked: it meets
    // the action put back now.
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    uint64_t noted = came.exchange(0);
    for (int number : numbers_)
        if (noted & bit(number))
            ::raise(number);
}

}  // namespace plovarix
