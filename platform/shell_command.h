// Shell command lines run on the host, for the command door.
#pragma once

#include <cstdio>

namespace platform {

// Runs command with /bin/sh to its end: its standard output is copied to
// out as it arrives, its standard error to err (given stderr, the command
// shares the program's own standard error). The exit status (128 + n when
// signal n ended it), or -1 when it cannot be started.
int run_shell_command(const char *command, FILE *out, FILE *err);

// A status from waitpid() or pclose() as a shell tells it: the exit status,
// or 128 + n when signal n ended the process.
int exit_status(int wait_status);

}  // namespace platform
