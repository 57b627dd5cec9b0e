// SPDX-License-Identifier: GPL-2.0-or-later
// Shell command lines run on the host, for the command door.
#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace platform {

// Runs command with /bin/sh to its end: its standard output is copied to
// out as it arrives, its standard error to err (given stderr, the command
// shares the program's own standard error). The exit status (128 + n when
// signal n ended it), or -1 when it cannot be started.
int run_shell_command(const char *command, FILE *out, FILE *err);

// Reads the two descriptors (a child's standard output and standard error)
// to their ends without letting either pipe fill up while the other is
// read, handing each piece to its sink; closes both.
void drain_pipes(int first, int second, const std::function<void(std::string_view)> &to_first,
                 const std::function<void(std::string_view)> &to_second);

// A status from waitpid() or pclose() as a shell tells it: the exit status,
// or 128 + n when signal n ended the process.
int exit_status(int wait_status);

}  // namespace platform
