// SPDX-License-Identifier: GPL-2.0-or-later
// A pager never outlives the run: interrupted at the terminal (^C, ^\) or
// sent TERM or HUP while the pager runs, the program closes the pager's
// pipe, waits for the pager to end, and only then ends by that signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/image.h"
#include "support/rich_image.h"

using namespace tavotest;
namespace fs = std::filesystem;

namespace {

// A pager that keeps the keys of the terminal to itself, as an interactive
// one does, and takes its time: it says its process id, reads nothing until
// told to go on, then reads to the end, and ends a little later.
std::string write_pager(const TempDir &dir) {
    dir.write_file("pager",
                   "#!/bin/sh\ntrap '' INT QUIT\necho $$ > " + dir / "pager.pid" + "\n" +
                       "while [ ! -e " + dir / "go" + " ]; do sleep 0.01; done\n"
                       "cat > /dev/null\nsleep 0.3\necho ended > " + dir / "pager.ended" + "\n");
    fs::permissions(dir / "pager", fs::perms::owner_all);
    return dir / "pager";
}

bool wait_for_file(const std::string &path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(path) || fs::file_size(path) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether the process has ended: gone, or a zombie that its parent (init,
// for an orphan) has yet to reap.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text(std::istreambuf_iterator<char>(stat), {});
    size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z';
}

// Reads what the terminal shows until the child is gone; its wait status.
int wait_draining(pid_t pid, int master) {
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char discard[4096];
            if (read(master, discard, sizeof discard) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

TEST(PagerSignals, ThePagerEndsBeforeTheRunDoes) {
    MachineImage image;
    rich::build(image);
    struct Case {
        const char *name;
        int signal_number;
        const char *key;  // typed at the terminal; none: the signal is sent to the program alone
    };
    const Case cases[] = {
        {"^C", SIGINT, "\x03"},
        {"^\\", SIGQUIT, "\x1c"},
        {"TERM", SIGTERM, nullptr},
        {"HUP", SIGHUP, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string pager = write_pager(dir);
        std::string program = build_path("tavo");
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
            setenv("TAVOROOT", image.path().c_str(), 1);
            execl(program.c_str(), program.c_str(), "-p", pager.c_str(), "-v", static_cast<char *>(nullptr));
            _exit(127);
        }
        ASSERT_TRUE(wait_for_file(dir / "pager.pid"));
        std::ifstream pid_file(dir / "pager.pid");
        pid_t pager_pid = 0;
        pid_file >> pager_pid;
        if (c.key)
            ASSERT_EQ(write(master, c.key, 1), 1);
        else
            kill(pid, c.signal_number);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dir.write_file("go", "");
        int status = wait_draining(pid, master);
        // At the moment the run is over, so is the pager.
        bool pager_ended = fs::exists(dir / "pager.ended");
        bool pager_gone = ended(pager_pid);
        close(master);
        EXPECT_TRUE(pager_ended) << "the pager was left running";
        EXPECT_TRUE(pager_gone) << "the pager was left running";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
        // Leave no orphan to the next case.
        for (int i = 0; i < 500 && !ended(pager_pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace
