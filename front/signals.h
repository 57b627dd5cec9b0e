// SPDX-License-Identifier: GPL-2.0-or-later
// Signals caught for a stretch of the run: those that end it (while a pager
// runs, while a capture's temporary exists), so that the run can first undo
// what would outlive it and then end by the same signal, and the broken
// pipe of a pager that is gone, so that only the writes to it fail.
#pragma once

#include <signal.h>

#include <span>

sigset_t signal_set(std::span<const int> signals);

// Gives each of the signals whose action is the default the handler, with
// all of them held back while it runs (a handler that returns lets the
// call it interrupted go on); a signal ignored stays ignored. Which were
// caught: bit i for signals[i].
unsigned catch_signals(std::span<const int> signals, void (*handler)(int));
// Gives those caught their default action again.
void release_signals(std::span<const int> signals, unsigned caught);

// Holds the signals back for its lifetime, and keeps the mask it found.
class SignalsHeld {
public:
    explicit SignalsHeld(std::span<const int> signals);
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;
    const sigset_t &mask_before() const { return mask_before_; }

private:
    sigset_t mask_before_;
};

// From a handler: ends the process by the signal, with its default action.
[[noreturn]] void end_by_default_action(int signal_number);
