// SPDX-License-Identifier: GPL-2.0-or-later
#include "front/signals.h"

#include <unistd.h>

// Swaps signal actions and masks for a limited stretch. The bits catch_signals returns are
// positions in its span, so release_signals needs the same signals in the same order.
sigset_t signal_set(std::span<const int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : signals) sigaddset(&set, signal_number);
    return set;
}

unsigned catch_signals(std::span<const int> signals, void (*handler)(int)) {
    unsigned caught = 0;
    for (size_t i = 0; i < signals.size(); ++i) {
        struct sigaction previous;
        if (sigaction(signals[i], nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_mask = signal_set(signals);
        action.sa_flags = SA_RESTART;
        // With {SIGINT, SIGTERM} and SIGINT ignored, only bit 1 is set and the result is 2.
        if (sigaction(signals[i], &action, nullptr) == 0) caught |= 1u << i;
    }
    return caught;
}

void release_signals(std::span<const int> signals, unsigned caught) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < signals.size(); ++i)
        if (caught & (1u << i)) sigaction(signals[i], &action, nullptr);
}

SignalsHeld::SignalsHeld(std::span<const int> signals) {
    sigset_t held = signal_set(signals);
    sigprocmask(SIG_BLOCK, &held, &mask_before_);
}

// The whole earlier mask comes back, so nested holds must end in reverse order.
SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &mask_before_, nullptr); }

void end_by_default_action(int signal_number) {
    const int the_signal[] = {signal_number};
    release_signals(the_signal, 1);
    sigset_t set = signal_set(the_signal);
    // A signal is normally blocked inside its own handler, where raise() would only leave it
    // pending.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    // Reached only if the default action did not end the process; SIGINT (2) would give 130.
    _exit(128 + signal_number);
}
