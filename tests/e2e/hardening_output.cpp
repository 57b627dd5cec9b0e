// SPDX-License-Identifier: GPL-2.0-or-later
// Output that cannot be written, and pagers that fail: the run says so in
// one line and ends with a status that is not 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/rich_image.h"

using namespace tavotest;

namespace {

// Replaces standard output in the child, after the runner has set it up.
void output_to(const char *path) {
    int fd = ::open(path, O_WRONLY);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    ::close(fd);
}

// The verbose reports that run no shell command, four times over: more
// text than a pipe holds.
std::vector<std::string> large_run() {
    std::vector<std::string> args = {"-v"};
    for (int i = 0; i < 4; ++i)
        for (const char *report : {"ram", "rom", "mp", "con", "eisa", "isa"}) args.push_back(report);
    return args;
}

struct Sink {
    const char *name;
    std::function<void()> in_child;
    int error;
};

void to_file_past_its_limit(const std::string &file) {
    signal(SIGXFSZ, SIG_IGN);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    struct rlimit limit = {100, 100};
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
}

void to_pipe_nobody_reads() {
    signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(126);
    ::close(ends[0]);
}

// Where output cannot be written; file is a scratch file for the size limit.
std::vector<Sink> sinks(const std::string &file) {
    return {
        {"a full device", [] { output_to("/dev/full"); }, ENOSPC},
        {"a closed standard output", [] { ::close(STDOUT_FILENO); }, EBADF},
        {"a file past its size limit", [file] { to_file_past_its_limit(file); }, EFBIG},
        {"a pipe nobody reads", to_pipe_nobody_reads, EPIPE},
    };
}

TEST(OutputErrors, UnwrittenOutputEndsWithItsErrno) {
    MachineImage image;
    rich::build(image);
    TempDir dir;
    struct Run {
        const char *program;
        std::vector<std::string> args;
    };
    // Reports small and large, and help and usage texts, which end the run their own way.
    const Run runs[] = {{"kip", {"ram"}}, {"kip", large_run()}, {"kip", {"-h"}}, {"hasit", {"-r", "cpu"}}};
    for (const Sink &sink : sinks(dir / "out")) {
        for (const Run &what : runs) {
            RunResult r = run({.program = what.program, .args = what.args, .image = &image, .in_child = sink.in_child});
            std::string name = std::string(sink.name) + ", " + what.program + " " + what.args[0] + " " + what.args.back();
            EXPECT_EQ(r.err, std::string("Cannot write output: ") + strerror(sink.error) + "\n") << name;
            EXPECT_EQ(r.status, sink.error) << name;
        }
    }
}

TEST(OutputErrors, NothingToWriteIsNoError) {
    MachineImage image;
    rich::build(image);
    TempDir dir;
    for (const Sink &sink : sinks(dir / "out")) {
        RunResult r = run({.program = "hasit", .args = {"cpu", "ram"}, .image = &image, .in_child = sink.in_child});
        EXPECT_EQ(r.err, "") << sink.name;
        EXPECT_EQ(r.status, 0) << sink.name;
    }
}

std::vector<std::string> with_pager_args(const std::string &pager) {
    std::vector<std::string> args = {"-p", pager};
    for (const std::string &a : large_run()) args.push_back(a);
    return args;
}

class PagerFailures : public ::testing::Test {
protected:
    void SetUp() override {
        rich::build(image);
        scripts.write_file("fail", "#!/bin/sh\ncat >/dev/null\nexit 3\n");
        std::filesystem::permissions(scripts / "fail", std::filesystem::perms::owner_all);
    }
    MachineImage image;
    TempDir scripts;
};

// The report, small or larger than a pipe holds, is lost to a pager that
// cannot run or fails; the run names the pager and its status.
TEST_F(PagerFailures, PagerEndingBadlyIsNamed) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        std::string pager;
        int status;
    };
    std::string missing = scripts / "no-such-pager";
    auto with_pager = [](std::vector<std::string> pager, std::vector<std::string> args) {
        pager.insert(pager.end(), args.begin(), args.end());
        return pager;
    };
    const std::vector<std::string> small = {"ram"}, large = large_run();
    const Case cases[] = {
        {with_pager({"-p", missing}, small), {}, missing, 127},
        {with_pager({"-p", missing}, large), {}, missing, 127},
        {with_pager({"-m"}, small), {{"PAGER", "false"}}, "false", 1},
        {with_pager({"-m"}, large), {{"PAGER", "false"}}, "false", 1},
        {with_pager({"-p", scripts / "fail"}, large), {}, scripts / "fail", 3},
        {with_pager({"-p", "kill -9 $$"}, small), {}, "kill -9 $$", 128 + SIGKILL},
    };
    for (const Case &c : cases) {
        RunResult r = run({.program = "kip", .args = c.args, .image = &image, .env = c.env});
        std::string line = "Pager " + c.pager + " ended with status " + std::to_string(c.status) + "\n";
        std::string what = c.pager + " " + c.args.back();
        // Before the line, only what the shell itself said.
        EXPECT_TRUE(r.err.ends_with(line)) << what << ": " << r.err;
        EXPECT_EQ(r.err.find("Pager "), r.err.size() - line.size()) << what << ": " << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.status, c.status) << what;
    }
}

// Help, usage errors and the version end the run early, and still wait for
// the pager: one that fails has lost the text, and says so.
TEST_F(PagerFailures, EarlyEndsWaitForThePager) {
    const std::string pager = scripts / "fail";
    const std::string line = "Pager " + pager + " ended with status 3\n";
    const std::vector<std::string> ends[] = {{"-h"}, {}, {"nosuch"}, {"-z"}, {"-V"}};
    for (const std::vector<std::string> &end : ends) {
        std::vector<std::string> args = {"-p", pager};
        args.insert(args.end(), end.begin(), end.end());
        RunResult r = run({.program = "kip", .args = args, .image = &image});
        std::string what = "kip -p fail" + (end.empty() ? std::string() : " " + end[0]);
        EXPECT_EQ(r.out, "") << what;
        EXPECT_TRUE(r.err.ends_with(line)) << what << ": " << r.err;
        EXPECT_EQ(r.status, 3) << what;
    }
}

TEST_F(PagerFailures, BlankPagerCannotBeOpened) {
    for (const char *pager : {"", "  "}) {
        RunResult r = run({.program = "kip", .args = {"-p", pager, "ram"}, .image = &image});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("Cannot open pager: ") + pager + "\n");
        EXPECT_EQ(r.status, EINVAL);
    }
}

// A pager the user leaves early, with status 0, ends the run as usual.
TEST_F(PagerFailures, PagerQuitEarlyIsNoFailure) {
    for (const char *pager : {"true", "head -c 10 >/dev/null"}) {
        RunResult r = run({.program = "kip", .args = with_pager_args(pager), .image = &image});
        EXPECT_EQ(r.out, "") << pager;
        EXPECT_EQ(r.err, "") << pager;
        EXPECT_EQ(r.status, 0) << pager;
    }
    // A report read to its end, through a pager that succeeds.
    RunResult paged = run({.program = "kip", .args = with_pager_args("cat"), .image = &image});
    RunResult plain = run({.program = "kip", .args = large_run(), .image = &image});
    EXPECT_EQ(paged.out, plain.out);
    EXPECT_EQ(paged.err, "");
    EXPECT_EQ(paged.status, 0);
}

}  // namespace
