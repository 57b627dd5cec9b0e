// SPDX-License-Identifier: GPL-2.0-or-later
// A run never changes the machine: traced with the system tracer, a full
// verbose run opens nothing for writing, creates, removes or renames
// nothing, issues no ioctl but the Plug-and-Play driver's read commands,
// and never opens the port device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/rich_image.h"

using namespace tavotest;

namespace {

constexpr char tracer[] = "/usr/bin/strace";

// Every system call that could change a file, a directory or a device.
constexpr char traced_calls[] =
    "trace=open,openat,openat2,creat,unlink,unlinkat,rename,renameat,renameat2,mkdir,mkdirat,rmdir,"
    "link,linkat,symlink,symlinkat,truncate,ftruncate,chmod,fchmod,fchmodat,chown,fchown,fchownat,lchown,"
    "mknod,mknodat,utimensat,utimes,utime,ioctl,iopl,ioperm";

struct Trace {
    bool available = false;
    RunResult result;
    std::vector<std::string> lines;
};

// Traces the program itself; the shell commands it starts are other programs.
Trace traced_run(Invocation inv) {
    Trace t;
    if (access(tracer, X_OK) != 0) return t;
    TempDir dir;
    std::string log = dir / "trace";
    Invocation probe;
    probe.program = tracer;
    probe.args = {"-qq", "-o", log, "/bin/true"};
    if (run(probe).status != 0) return t;

    std::string program = inv.program.find('/') == std::string::npos ? build_path(inv.program) : inv.program;
    inv.args.insert(inv.args.begin(), {"-qq", "-e", "raw=ioctl", "-e", traced_calls, "-s", "4096", "-o", log, "--",
                                       program});
    inv.program = tracer;
    // The leak checker cannot run under a tracer.
    inv.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    t.result = run(inv);
    t.available = true;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) t.lines.push_back(line);
    return t;
}

// The calls of a trace that change the machine, or could.
std::vector<std::string> changes(const std::vector<std::string> &lines) {
    static const std::regex open_call(R"(^(open|openat|openat2)\()");
    static const std::regex writing(R"(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND|O_TMPFILE)");
    static const std::regex port_device(R"re("/dev/(port|io)")re");
    static const std::regex ioctl_call(R"(^ioctl\(0x[0-9a-f]+, (0x[0-9a-f]+),)");
    static const std::regex pnp_read(R"(0x506e508[12357])");
    std::vector<std::string> found;
    for (const std::string &line : lines) {
        if (line.empty() || line.starts_with("+++") || line.starts_with("---")) continue;
        std::smatch m;
        if (std::regex_search(line, open_call)) {
            if (std::regex_search(line, writing) || std::regex_search(line, port_device)) found.push_back(line);
        } else if (std::regex_search(line, m, ioctl_call)) {
            if (!std::regex_match(m[1].str(), pnp_read)) found.push_back(line);
        } else {
            found.push_back(line);  // any other traced call changes something
        }
    }
    return found;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const auto &l : lines) s += l + "\n";
    return s;
}

TEST(HardeningUntouched, TheCheckSeesEveryKindOfChange) {
    const std::vector<std::string> harmless = {
        R"(openat(AT_FDCWD, "/tmp/x/dev/mem", O_RDONLY) = 3)",
        R"(openat2(3, "dev/mem", {flags=O_RDONLY|O_CLOEXEC, resolve=RESOLVE_IN_ROOT}, 24) = 4)",
        R"(openat(AT_FDCWD, "/etc/ld.so.cache", O_RDONLY|O_CLOEXEC) = 3)",
        R"(ioctl(0x3, 0x506e5083, 0x7ffd1234) = 0)",
        R"(+++ exited with 0 +++)",
    };
    EXPECT_EQ(joined(changes(harmless)), "");
    const std::vector<std::string> harmful = {
        R"(openat(AT_FDCWD, "/tmp/out", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3)",
        R"(openat(AT_FDCWD, "/dev/mem", O_RDWR) = 3)",
        R"(openat2(3, "dev/sndstat", {flags=O_WRONLY|O_CLOEXEC, resolve=RESOLVE_IN_ROOT}, 24) = 4)",
        R"(openat(AT_FDCWD, "/dev/port", O_RDONLY) = -1 ENOENT (No such file or directory))",
        R"(unlink("/tmp/x") = 0)",
        R"(renameat2(AT_FDCWD, "a", AT_FDCWD, "b", 0) = 0)",
        R"(ioctl(0x1, 0x5401, 0x7ffd1234) = -1 ENOTTY (Inappropriate ioctl for device))",
        R"(ioctl(0x3, 0x506e5084, 0x7ffd1234) = 0)",
        R"(iopl(3) = -1 EPERM (Operation not permitted))",
    };
    EXPECT_EQ(joined(changes(harmful)), joined(harmful));
}

TEST(HardeningUntouched, VerboseRunOnARichImage) {
    MachineImage image;
    rich::build(image);
    Trace t = traced_run({.program = "tavo", .args = {"-v"}, .image = &image});
    if (!t.available) GTEST_SKIP() << "the system tracer cannot run here";
    EXPECT_EQ(t.result.status, 0) << t.result.err;
    // The trace did see the run: the memory device and the driver's commands.
    static const std::regex memory_read(R"re(^open[a-z0-9]*\(.*"/?dev/mem".*O_RDONLY)re");
    EXPECT_TRUE(std::any_of(t.lines.begin(), t.lines.end(),
                            [](const std::string &l) { return std::regex_search(l, memory_read); }))
        << joined(t.lines);
    EXPECT_EQ(joined(changes(t.lines)), "");
    // Every report had its say.
    for (const char *title : {"cpu", "memory", "ROM", "MP", "console", "EISA", "ISA Plug-and-Play", "PCI", "cfg"})
        EXPECT_NE(t.result.out.find(std::string("\nReport about ") + title + " for richbox"), std::string::npos)
            << title;
}

TEST(HardeningUntouched, NamedReportsThroughEveryPersonality) {
    MachineImage image;
    rich::build(image);
    for (const char *program : {"kip", "quoddle", "hasit"}) {
        std::vector<std::string> args = {"-v", "-X"};
        if (std::string(program) != "quoddle")
            for (const char *r : {"cpu", "ram", "rom", "mp", "con", "bus", "eisa", "isa", "pci", "pcmcia", "cfg"})
                args.push_back(r);
        Trace t = traced_run({.program = program, .args = args, .image = &image});
        if (!t.available) GTEST_SKIP() << "the system tracer cannot run here";
        EXPECT_EQ(joined(changes(t.lines)), "") << program;
    }
}

TEST(HardeningUntouched, VerboseRunOnTheLiveMachine) {
    // About a second for the speed measurement of all processors.
    Trace t = traced_run({.program = "tavo", .args = {"-v"}});
    if (!t.available) GTEST_SKIP() << "the system tracer cannot run here";
    EXPECT_EQ(t.result.status, 0) << t.result.err;
    EXPECT_EQ(joined(changes(t.lines)), "");
}

}  // namespace

namespace {

// The capture changes nothing but its image: every write, directory and
// rename of its trace lies below the image's parent, under the image's
// name or its temporary beside it (".NAME.XXXXXX"). Captured from the rich
// image and from the live machine.
TEST(HardeningUntouched, CaptureWritesOnlyItsImage) {
    MachineImage image;
    rich::build(image);
    const MachineImage *machines[] = {&image, nullptr};
    for (const MachineImage *machine : machines) {
        SCOPED_TRACE(machine ? "rich image" : "live machine");
        TempDir parent;
        std::string dir = parent / "img";
        Trace t = traced_run({.program = "tavo-capture", .args = {dir}, .image = machine});
        if (!t.available) GTEST_SKIP() << "the system tracer cannot run here";
        ASSERT_EQ(t.result.status, 0) << t.result.err;
        static const std::regex quoted_path(R"re("(/[^"]*)")re");
        static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
        const std::string parent_text = std::regex_replace(parent.path(), special, R"(\$&)");
        const std::regex own_path("^" + parent_text + R"(/(img|\.img\.[A-Za-z0-9]{6})(/.*)?$)");
        std::vector<std::string> outside;
        size_t inside = 0;
        for (const std::string &line : changes(t.lines)) {
            bool all_own = true, any_path = false;
            for (auto m = std::sregex_iterator(line.begin(), line.end(), quoted_path); m != std::sregex_iterator();
                 ++m) {
                any_path = true;
                all_own = all_own && std::regex_match((*m)[1].str(), own_path);
            }
            if (any_path && all_own)
                ++inside;
            else
                outside.push_back(line);
        }
        EXPECT_EQ(joined(outside), "");
        EXPECT_GT(inside, 0u) << "the trace shows the image being written";
    }
}

}  // namespace
