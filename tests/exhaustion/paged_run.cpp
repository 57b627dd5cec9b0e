// SPDX-License-Identifier: GPL-2.0-or-later
// Memory that runs out while the output goes through a pager ends the run
// with status 12, as ever, but only once the pager has ended: every ending
// of a run waits for its pager.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "front/registry.h"
#include "support/console.h"
#include "support/image.h"

namespace fs = std::filesystem;

namespace {

// Runs the whole program in a child process, its output thrown away, with
// the allocation after the next fail_after failing (none when negative);
// its wait status, and in allocations (when given) how many it made.
int run_in_child(std::vector<std::string> words, long fail_after, long *allocations = nullptr) {
    int counted[2];
    if (pipe2(counted, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(counted[0]);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        std::vector<char *> argv;
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        tavotest::allocations_since_last_asked();
        tavotest::fail_allocation_after(fail_after);
        int status = run_program(static_cast<int>(words.size()), argv.data());
        long made = tavotest::allocations_since_last_asked();
        if (write(counted[1], &made, sizeof made) != sizeof made) _exit(125);
        exit(status);
    }
    close(counted[1]);
    long made = -1;
    if (read(counted[0], &made, sizeof made) != sizeof made) made = -1;
    close(counted[0]);
    if (allocations) *allocations = made;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(ExhaustionPaged, TheRunEndsAfterItsPager) {
    tavotest::MachineImage image;
    tavotest::stamp_console(image);
    tavotest::TempDir dir;
    // A pager that takes its time after the end of its input.
    dir.write_file("pager", "#!/bin/sh\necho started > " + dir / "started" + "\ncat > /dev/null\nsleep 0.3\necho ended > " +
                                dir / "ended" + "\n");
    fs::permissions(dir / "pager", fs::perms::owner_all);
    setenv("TAVOROOT", image.path().c_str(), 1);
    // The allocations up to the pager's start: those of a run that starts it
    // and does no more.
    long before_pager = -1;
    int status = run_in_child({"kip", "-p", dir / "pager", "-V"}, -1, &before_pager);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_GT(before_pager, 0);
    fs::remove(dir / "started");
    fs::remove(dir / "ended");
    // The same run with a report: the first allocation after those fails.
    status = run_in_child({"kip", "-p", dir / "pager", "con"}, before_pager);
    bool pager_ended = fs::exists(dir / "ended");
    unsetenv("TAVOROOT");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 12) << status;
    EXPECT_TRUE(fs::exists(dir / "started"));
    EXPECT_TRUE(pager_ended) << "the run ended before its pager";
    // Leave no pager behind for the next test.
    for (int i = 0; i < 100 && !fs::exists(dir / "ended"); ++i) usleep(10000);
}

}  // namespace
