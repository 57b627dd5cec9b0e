// SPDX-License-Identifier: GPL-2.0-or-later
// The pager the output may go through: a shell command line fed through a
// pipe, which the run waits for however it ends. While it runs, INT, TERM,
// HUP and QUIT close its pipe, wait for it to end, and then end the run by
// the same signal, so that the pager never outlives the run and the shell
// gets its terminal back only once both are done; a write to a pager that
// has gone fails (EPIPE) instead of ending the run.
#pragma once

#include <sys/types.h>

#include <cstdio>

// Starts the pager command; the stream to its standard input, or nullptr
// and errno when it cannot be started. A pager must not be running.
FILE *start_pager(const char *command);
bool pager_running();
// Closes the pipe and waits for the pager: its exit status as the shell
// tells it (128 + n for signal n), 0 when it cannot be learnt.
int finish_pager();

// How a pager process is started and waited for: through the shell on the
// host, unless a test stands in for it.
struct PagerProcess {
    // Starts command with its standard input from a new pipe: the pipe's
    // write end and the process, or -1 and errno.
    int (*start)(const char *command, pid_t *pid);
    // Waits for the process to end: its waitpid() status, or -1.
    int (*wait)(pid_t pid);
};
void stand_in_for_pager_process(const PagerProcess *process);  // nullptr: the shell again
