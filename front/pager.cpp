// SPDX-License-Identifier: GPL-2.0-or-later
#include "front/pager.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "front/signals.h"
#include "platform/linux/shell_command.h"

extern char **environ;

namespace {

// The signal mask as it was before the ending signals were held back to
// start the pager: the pager's own.
sigset_t mask_before_hold;

// The read end of the pager's lifeline: a pipe whose write end the pager
// and every process it starts inherit, so that it reads the end of the
// file only once all of them are gone (the shell that runs the pager may be
// ended by a signal the pager itself ignores, leaving the pager behind).
volatile sig_atomic_t lifeline_fd = -1;

int shell_start(const char *command, pid_t *pid) {
    int pipe_fds[2], lifeline[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    // The lifeline's write end alone is inherited: it is closed here once
    // the pager has it.
    if (pipe2(lifeline, 0) != 0 || fcntl(lifeline[0], F_SETFD, FD_CLOEXEC) != 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    // The pager gets the signal mask the run had before it held the
    // signals back to start it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &mask_before_hold);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char shell[] = "sh", dash_c[] = "-c";
    char *argv[] = {shell, dash_c, const_cast<char *>(command), nullptr};
    int spawned = posix_spawn(pid, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipe_fds[0]);
    close(lifeline[1]);
    if (spawned != 0) {
        close(pipe_fds[1]);
        close(lifeline[0]);
        errno = spawned;
        return -1;
    }
    lifeline_fd = lifeline[0];
    return pipe_fds[1];
}

// Waits until the pager and all it started are gone, with calls a signal
// handler may make.
void wait_for_lifeline() {
    int fd = lifeline_fd;
    if (fd < 0) return;
    char byte;
    while (read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    // Given up only once it has ended: a handler that comes meanwhile
    // waits for the same end.
    lifeline_fd = -1;
    close(fd);
}

int shell_wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // The shell's end is the pager's: what it started is done too.
    wait_for_lifeline();
    return status;
}

constexpr PagerProcess shell_pager = {shell_start, shell_wait};
const PagerProcess *process = &shell_pager;

FILE *stream = nullptr;
// What the signal handler may touch: the pipe's descriptor and the pager.
volatile sig_atomic_t pipe_fd = -1;
volatile pid_t pager_pid = 0;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
unsigned caught_signals = 0;

// While the pager runs, a write to it after it ended fails instead of
// ending the run, so that its exit status can still be told. A handler,
// unlike an ignored signal, is not handed on to the programs the run starts.
constexpr int broken_pipe[] = {SIGPIPE};
unsigned caught_broken_pipe = 0;
void pager_gone(int) {}

void end_by_signal(int signal_number) {
    int fd = pipe_fd;
    pipe_fd = -1;
    if (fd >= 0) close(fd);
    if (pid_t pid = pager_pid; pid > 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    wait_for_lifeline();
    end_by_default_action(signal_number);
}

// An ending through exit() (memory exhausted, say) waits for the pager too.
void finish_at_exit() {
    if (pager_running()) finish_pager();
}

}  // namespace

FILE *start_pager(const char *command) {
    static bool exit_hooked = false;
    if (!exit_hooked) exit_hooked = atexit(finish_at_exit) == 0;
    SignalsHeld held(ending_signals);
    mask_before_hold = held.mask_before();
    pid_t pid = 0;
    int fd = process->start(command, &pid);
    if (fd < 0) return nullptr;
    stream = fdopen(fd, "w");
    if (!stream) {
        int error = errno;
        close(fd);
        process->wait(pid);
        errno = error;
        return nullptr;
    }
    pipe_fd = fd;
    pager_pid = pid;
    caught_signals = catch_signals(ending_signals, end_by_signal);
    caught_broken_pipe = catch_signals(broken_pipe, pager_gone);
    return stream;
}

bool pager_running() { return stream != nullptr; }

int finish_pager() {
    if (!stream) return 0;
    // What is still buffered goes to the pager first; a signal meanwhile
    // finds the pipe still to close.
    fflush(stream);
    {
        SignalsHeld held(ending_signals);
        pipe_fd = -1;
        fclose(stream);
        stream = nullptr;
    }
    int status = process->wait(pager_pid);
    {
        SignalsHeld held(ending_signals);
        pager_pid = 0;
        release_signals(ending_signals, caught_signals);
        caught_signals = 0;
    }
    release_signals(broken_pipe, caught_broken_pipe);
    caught_broken_pipe = 0;
    return status == -1 ? 0 : platform::exit_status(status);
}

void stand_in_for_pager_process(const PagerProcess *given) { process = given ? given : &shell_pager; }
