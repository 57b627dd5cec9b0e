// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/shell_command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Runs a command line through the shell and copies its output to stdio streams. When the error
// stream is the program's own stderr, popen is enough; otherwise /bin/sh is spawned with a pipe
// for each stream, and a poll loop empties both before the child is reaped. Both ways pass the
// wait status through exit_status, and -1 means the command could not be started.
extern char **environ;

namespace platform {

void drain_pipes(int first, int second, const std::function<void(std::string_view)> &to_first,
                 const std::function<void(std::string_view)> &to_second) {
    struct pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    const std::function<void(std::string_view)> *sinks[2] = {&to_first, &to_second};
    int open_count = 2;
    char piece[65536];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Once the writer is gone, POLLHUP may come without POLLIN; the read then returns 0,
            // which ends that stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, piece, sizeof piece);
            if (n > 0) {
                (*sinks[i])(std::string_view(piece, static_cast<size_t>(n)));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores a negative descriptor, so a finished pipe can stay in its slot, and
                // the sweep after the loop will not close it twice.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (struct pollfd &p : fds)
        if (p.fd >= 0) ::close(p.fd);
}

int exit_status(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 0;
}

namespace {

// The command's standard error shares the program's: popen, as ever.
int run_sharing_stderr(const char *command, FILE *out) {
    FILE *pipe = popen(command, "r");
    if (!pipe) return -1;
    // Raw pieces, so that a NUL byte in the output is copied too.
    char piece[1024];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, pipe)) > 0) fwrite(piece, 1, n, out);
    int status = pclose(pipe);
    // A status that cannot be learned counts as success: the command did run.
    return status < 0 ? 0 : exit_status(status);
}

void close_pair(int fds[2]) {
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) ::close(fds[i]);
}

// Both streams through pipes of their own, read as they arrive so that
// neither fills up while the other is waited on.
int run_capturing_stderr(const char *command, FILE *out, FILE *err) {
    // -1 marks an end not yet made, so close_pair can clean up after either pipe2 fails.
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    // Close-on-exec keeps the original descriptors out of the shell; the copies made by dup2 do
    // not inherit the flag.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        close_pair(out_pipe);
        close_pair(err_pipe);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    char shell[] = "sh", dash_c[] = "-c";
    char *argv[] = {shell, dash_c, const_cast<char *>(command), nullptr};
    pid_t pid;
    int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
    // The parent's write ends must go as well: while one stayed open, the reads would never see
    // end of file and drain_pipes would not return.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (spawned != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return -1;
    }
    drain_pipes(
        out_pipe[0], err_pipe[0], [out](std::string_view piece) { fwrite(piece.data(), 1, piece.size(), out); },
        [err](std::string_view piece) { fwrite(piece.data(), 1, piece.size(), err); });
    int status = 0;
    // Waiting comes after draining, since a child blocked on a full pipe would never exit.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 0;
    }
    return exit_status(status);
}

}  // namespace

int run_shell_command(const char *command, FILE *out, FILE *err) {
    if (err == stderr) return run_sharing_stderr(command, out);
    return run_capturing_stderr(command, out, err);
}

}  // namespace platform
