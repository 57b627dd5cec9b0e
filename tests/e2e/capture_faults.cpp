// SPDX-License-Identifier: GPL-2.0-or-later
// tavo-capture's options, and what it does when it cannot have everything:
// a directory it must not touch, a write that fails, a user without rights.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/image.h"
#include "support/rich_image.h"

using namespace tavotest;
namespace fs = std::filesystem;

namespace {

const char help_tail[] =
    "\n\nUse:\n    tavo-capture -V\n        Display version message\n    tavo-capture -h\n"
    "        Display this help message\n    tavo-capture [-v] <dir>\n"
    "        -v           Say each step on standard error as it runs\n"
    "        <dir>        The machine image to write: a new directory, or an empty one\n";

std::set<std::string> entries(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The help text with the version line made comparable.
std::string without_version(const std::string &text) {
    static const std::regex version(R"(tavo-capture   Version: [A-Z][a-z]{2} [ 0-9]\d \d{4} \d\d:\d\d:\d\d)");
    return std::regex_replace(text, version, "tavo-capture   VERSION");
}

TEST(CaptureOptions, HelpVersionAndUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const std::string help = "tavo-capture   VERSION" + std::string(help_tail);
    const Case cases[] = {
        {{"-h"}, "\n" + help, 0},
        {{}, "\nNo directory given\n" + help, 22},
        {{"-v", ""}, "\nNo directory given\n" + help, 22},
        {{"one", "two"}, "\nUnexpected parameter: t\n" + help, 22},
        {{"-x", "dir"}, "\nUnexpected parameter: x\n" + help, 22},
    };
    for (const Case &c : cases) {
        TempDir cwd;
        RunResult r = run({.program = "tavo-capture", .args = c.args, .cwd = cwd.path()});
        EXPECT_EQ(without_version(r.out), c.out) << c.args.size();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(entries(cwd.path()), std::set<std::string>{}) << "nothing written";
    }
    RunResult v = run({.program = "tavo-capture", .args = {"-V", "dir"}});
    EXPECT_EQ(v.out, "");
    static const std::regex version_line(R"(Version: [A-Z][a-z]{2} [ 0-9]\d \d{4} \d\d:\d\d:\d\d\n)");
    EXPECT_TRUE(std::regex_match(v.err, version_line)) << v.err;
    EXPECT_EQ(v.status, 0);
}

TEST(CaptureFaults, TheDirectoryIsNeverOverwritten) {
    struct Case {
        const char *name;
        void (*prepare)(const TempDir &);
        const char *dir;  // below the parent
        const char *error;
        int status;
        std::set<std::string> left;  // what the parent holds afterwards
    };
    const Case cases[] = {
        {"a directory with something in it", [](const TempDir &p) { p.write_file("img/keep", "x"); }, "img",
         "Directory not empty", 39, {"img"}},
        {"a file", [](const TempDir &p) { p.write_file("img", "x"); }, "img", "File exists", 17, {"img"}},
        {"a parent that is missing", [](const TempDir &) {}, "none/img", "No such file or directory", 2, {}},
    };
    MachineImage machine;
    rich::build(machine);
    for (const Case &c : cases) {
        TempDir parent;
        c.prepare(parent);
        std::string dir = parent / c.dir;
        RunResult r = run({.program = "tavo-capture", .args = {dir}, .image = &machine});
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "tavo-capture: " + dir + ": " + c.error + "\n") << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(entries(parent.path()), c.left) << c.name;
    }
    // An empty directory is taken: the image stands in its place.
    TempDir parent;
    parent.make_dir("img");
    RunResult r = run({.program = "tavo-capture", .args = {parent / "img/"}, .image = &machine});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(entries(parent.path()), std::set<std::string>{"img"});
    EXPECT_TRUE(fs::exists(parent / "img/machine.json"));
    EXPECT_EQ(fs::status(parent / "img").permissions(), fs::perms::owner_all);
}

// A directory that is empty but cannot be replaced by another (a mount
// point, or one named by ".") is refused at once, before the machine is
// read, with the error the final rename would meet.
TEST(CaptureFaults, ADirectoryThatCannotBeReplacedIsRefusedFirst) {
    MachineImage machine;
    rich::build(machine);
    struct Case {
        const char *dir;  // below the parent, or "." in it
        bool mounted;     // an empty file system is mounted on parent/sub
    };
    for (const Case &c : {Case{".", false}, Case{"sub/.", false}, Case{"sub/./", false}, Case{"sub", true},
                          Case{"sub/", true}}) {
        SCOPED_TRACE(c.dir);
        TempDir parent;
        parent.make_dir("sub");
        std::string dir = std::string(c.dir) == "." ? "." : parent / c.dir;
        std::function<void()> in_child;
        if (c.mounted) {
            std::string point = parent / "sub";
            in_child = [point] {
                if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    mount("tavo-test", point.c_str(), "tmpfs", 0, nullptr) != 0)
                    _exit(125);
            };
        }
        RunResult r = run({.program = "tavo-capture",
                           .args = {"-v", dir},
                           .image = &machine,
                           .cwd = std::string(c.dir) == "." ? parent / "sub" : parent.path(),
                           .in_child = in_child});
        if (c.mounted && r.status == 125) GTEST_SKIP() << "cannot mount a file system here";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tavo-capture: " + dir + ": Device or resource busy\n") << "nothing read, nothing said before";
        EXPECT_EQ(r.status, 16);
        EXPECT_EQ(entries(parent.path()), std::set<std::string>{"sub"});
        EXPECT_EQ(entries(parent / "sub"), std::set<std::string>{});
    }
}

// The one failure line stays one line: a path that holds a control
// character is quoted for the shell.
TEST(CaptureFaults, AControlCharacterInThePathIsQuoted) {
    MachineImage machine;
    machine.save();
    struct Case {
        std::string name;    // below a missing directory of the parent
        std::string quoted;  // the parent's path (plain letters) as $P
    };
    const Case cases[] = {
        {"a\nb/img", "'$P/a'$'\\n''b/img'"},
        {"it's\tx", "'$P/it'\\''s'$'\\t''x'"},
        {"\x1b\x7f\x01", "'$P/'$'\\033\\177\\001'"},
        {"sp ace/\r", "'$P/sp ace/'$'\\r'"},
        {"plain name/img", "$P/plain name/img"},
    };
    for (const Case &c : cases) {
        TempDir parent;
        std::string quoted = c.quoted;
        quoted.replace(quoted.find("$P"), 2, parent / "none");
        RunResult r = run({.program = "tavo-capture", .args = {parent / ("none/" + c.name)}, .image = &machine});
        EXPECT_EQ(r.err, "tavo-capture: " + quoted + ": No such file or directory\n") << c.quoted;
        EXPECT_EQ(r.status, 2);
    }
}

// INT, TERM or HUP while the machine is read (here the live one, whose
// speed measurement and counter rate wait): the temporary is taken away,
// and the capture ends by that signal, as the shell sees it.
TEST(CaptureFaults, ASignalTakesTheTemporaryAway) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        TempDir parent, cwd;
        std::string dir = parent / "img";
        std::string program = build_path("tavo-capture");
        std::vector<char *> argv = {program.data(), dir.data(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, signal_number);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (cwd / "err").c_str(), O_WRONLY | O_CREAT, 0600);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The temporary is there from the start.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (entries(parent.path()).empty() && std::chrono::steady_clock::now() < deadline) usleep(1000);
        ASSERT_EQ(entries(parent.path()).size(), 1u);
        EXPECT_TRUE(entries(parent.path()).begin()->starts_with(".img."));
        usleep(50000);
        kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(entries(parent.path()), std::set<std::string>{}) << "neither the image nor its temporary";
        // Nothing of its own: what the machine withholds may be said
        // before the signal comes.
        std::ifstream err_file(cwd / "err");
        const std::string err(std::istreambuf_iterator<char>(err_file), {});
        EXPECT_TRUE(only_withheld_lines(err)) << err;
    }
}

TEST(CaptureFaults, AWriteThatFailsLeavesNoImage) {
    MachineImage machine;
    rich::build(machine);
    TempDir parent;
    std::string dir = parent / "img";
    // machine.json is the first file written; it does not fit.
    RunResult r = run({.program = "tavo-capture", .args = {dir}, .image = &machine, .file_size_limit = 1000});
    EXPECT_EQ(r.err, "tavo-capture: " + dir + "/machine.json: File too large\n");
    EXPECT_EQ(r.status, 27);
    EXPECT_EQ(entries(parent.path()), std::set<std::string>{}) << "neither the image nor its temporary";
    // Physical memory fails further on, after machine.json was written.
    r = run({.program = "tavo-capture", .args = {dir}, .image = &machine, .file_size_limit = 65536});
    EXPECT_EQ(r.err, "tavo-capture: " + dir + "/dev/mem: File too large\n");
    EXPECT_EQ(r.status, 27);
    EXPECT_EQ(entries(parent.path()), std::set<std::string>{});
}

// Memory that opens but cannot be read (here a directory in place of the
// device) is said once for the local APIC page and once for the run of
// pages, not once a page or a processor.
TEST(CaptureFaults, UnreadableMemoryIsSaidOnce) {
    MachineImage machine;
    machine.machine = {{"hostname", "box"}, {"time", 0}};
    machine.save();
    machine.make_dir("dev/mem");
    TempDir parent;
    RunResult r = run({.program = "tavo-capture", .args = {parent / "img"}, .image = &machine});
    EXPECT_EQ(r.err,
              "local APIC page: /dev/mem: Is a directory: not captured\n"
              "physical memory: /dev/mem at 0x00000-0xfffff: Is a directory: not captured\n");
    EXPECT_EQ(r.status, 0);
}

// Without rights the capture takes what it can, says what it could not,
// and the image replays the machine as that user saw it.
TEST(CaptureFaults, WithoutRights) {
    std::optional<unsigned> user;
    if (geteuid() == 0) user = 65534;
    MachineImage machine;
    rich::build(machine);
    fs::permissions(machine.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(machine / "dev/mem", fs::perms::none);
    fs::permissions(machine / "usr/lib/event/ttys", fs::perms::none);
    TempDir parent, cwd;
    for (const TempDir *dir : {&parent, &cwd})
        if (user && chown(dir->path().c_str(), *user, *user) != 0) GTEST_SKIP() << "cannot hand a directory over";
    std::string dir = parent / "img";
    auto as_user = [&](const std::string &root, const std::string &program, std::vector<std::string> args) {
        return run({.program = program, .args = args, .env = {{"TAVOROOT", root}}, .cwd = cwd.path(), .uid = user});
    };
    RunResult r = as_user(machine.path(), "tavo-capture", {dir});
    if (r.status == 126) GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "physical memory: /dev/mem: Permission denied: not captured\n"
              "file: /usr/lib/event/ttys: Permission denied: not captured\n");
    EXPECT_EQ(r.status, 0);
    nlohmann::json captured = nlohmann::json::parse(std::ifstream(dir + "/machine.json"));
    EXPECT_EQ(captured["open_errors"],
              nlohmann::json::parse(R"({"/dev/mem": "EACCES", "/usr/lib/event/ttys": "EACCES"})"));
    EXPECT_EQ(fs::file_size(dir + "/dev/mem"), 0u);  // there, but it could not be read
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-v"}, {"-r", "rom", "-r", "con"}}) {
        RunResult a = as_user(machine.path(), "tavo", args);
        RunResult b = as_user(dir, "tavo", args);
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.err, b.err);
        EXPECT_EQ(a.status, b.status);
        EXPECT_NE(b.err.find("ERROR: Unable to open memory: Permission denied\n"), std::string::npos) << b.err;
    }
}

}  // namespace
