// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that end a run, caught for a stretch of it (while a pager
// runs, while a capture's temporary exists) so that the run can first undo
// what would outlive it, and then end by the same signal.
#pragma once

#include <signal.h>

#include <span>

sigset_t signal_set(std::span<const int> signals);

// Gives each of the signals whose action is the default the handler, with
// all of them held back while it runs; a signal ignored stays ignored.
// Which were caught: bit i for signals[i].
unsigned catch_signals(std::span<const int> signals, void (*handler)(int));
// Gives those caught their default action again.
void release_signals(std::span<const int> signals, unsigned caught);

// From a handler: ends the process by the signal, with its default action.
[[noreturn]] void end_by_default_action(int signal_number);
