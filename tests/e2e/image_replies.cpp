// SPDX-License-Identifier: GPL-2.0-or-later
// What a machine image answers for the machine beyond its files: the shell
// commands it lists (their output replayed byte for byte, any other command
// run on the host) and the files whose every open fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cpu_image.h"
#include "support/image.h"
#include "support/pnp.h"
#include "support/rich_image.h"

using namespace tavotest;

namespace {

constexpr long long epoch = 930000000;
const char crash[] = "/bin/echo lumket | /usr/sbin/crash | /bin/sed '1d;2d'";

TEST(ImageCommands, ListedCommandsAreReplayed) {
    using namespace std::string_literals;
    struct Case {
        const char *name;
        nlohmann::json commands;
        std::vector<std::string> args;
        std::string out;  // after the header
        std::string err;
    };
    const Case cases[] = {
        {"a NUL byte, bytes beyond ASCII, standard error and an exit status",
         {{"/sbin/uname -f", {{"stdout", "SYSNAME=pc\u0000\u00ff\n"s}, {"stderr", "uname: \u00e9\n"}, {"status", 9}}}},
         {"cfg"},
         "SYSNAME=pc\0\xff\n\n\n"s,
         "uname: \xe9\n"},
        {"only what a command wrote",
         {{"/sbin/uname -f", nlohmann::json::object()}, {crash, {{"stdout", "%s %n\n"}, {"status", 1}}}},
         {"-v", "cfg"},
         "\n\n%s %n\n",
         ""},
        {"commands the machine could not start",
         {{"/sbin/uname -f", {{"started", false}}}, {crash, {{"started", false}}}},
         {"-v", "cfg"},
         "cannot run /sbin/uname -f\n\n\ncannot run " + std::string(crash) + "\n",
         ""},
    };
    for (const Case &c : cases) {
        MachineImage image;
        image.machine = {{"hostname", "box"}, {"time", epoch}, {"commands", c.commands}};
        image.save();
        std::vector<std::string> args = c.args;
        RunResult r = run({.program = "kip", .args = args, .image = &image});
        EXPECT_EQ(r.out, header("cfg", "box", epoch) + c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// What the machine's memory counts, driver and files noted is said with -X
// where the live run said it: after the report that first asked the
// counts, opened the driver or the file; once a run.
TEST(ImageNotes, SaidWhereTheDoorIsFirstAsked) {
    MachineImage image;
    image.machine = {{"hostname", "box"},
                     {"time", epoch},
                     {"memory", {{"pagesize", 4096}, {"usable", 256}, {"notes", {"memory: first", "memory: second"}}}},
                     {"pnp", {{"type", 2}, {"notes", {"00:00: irq 26 left out"}}}},
                     {"file_notes", {{"/usr/lib/event/../event/ttys", {"ttys: first open"}}}}};
    image.save();
    RunResult r = run({.program = "kip", .args = {"-X", "ram", "isa", "ram", "con", "con"}, .image = &image});
    EXPECT_EQ(r.err,
              "\nDEBUG: memory: first\n\nDEBUG: memory: second\n"
              "\nDEBUG: 00:00: irq 26 left out\n"
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixcards: No such file or directory\n"
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixscreens: No such file or directory\n"
              "\nDEBUG: cannot open: /usr/lib/event/ttys: No such file or directory\n"
              "\nDEBUG: cannot open: /dev/sndstat: No such file or directory\n"
              "\nDEBUG: ttys: first open\n"
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixcards: No such file or directory\n"
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixscreens: No such file or directory\n"
              "\nDEBUG: cannot open: /usr/lib/event/ttys: No such file or directory\n"
              "\nDEBUG: cannot open: /dev/sndstat: No such file or directory\n");
    EXPECT_EQ(r.status, 0);
    r = run({.program = "kip", .args = {"ram", "isa", "con"}, .image = &image});
    EXPECT_EQ(r.err, "");
}

TEST(ImageCommands, AnyOtherCommandRunsOnTheHost) {
    // The verbose listing is in the image; the plain one is not, and the
    // host's own command answers it.
    FakeStatusCommand host_command;
    MachineImage image;
    image.machine = {{"hostname", "box"},
                     {"time", epoch},
                     {"commands", {{"psrinfo -v", {{"stdout", "from the image\n"}, {"stderr", "listed\n"}}}}}};
    image.save();
    RunResult verbose =
        run({.program = "kip", .args = {"-v", "cpu"}, .image = &image, .env = {host_command.path_entry()}});
    EXPECT_TRUE(verbose.out.ends_with("\n\nfrom the image\n\n")) << verbose.out;
    EXPECT_EQ(verbose.err, "listed\n");
    RunResult plain = run({.program = "kip", .args = {"cpu"}, .image = &image, .env = {host_command.path_entry()}});
    EXPECT_TRUE(plain.out.ends_with("\n\n" + std::string(fake_status_text) + "\n")) << plain.out;
    EXPECT_EQ(plain.err, "");
}

// A command the run starts on the host gets the standard streams alone:
// none of the descriptors the reports opened before it (physical and kernel
// memory, the kernel image, the database, the console's files) is handed on.
TEST(ImageCommands, StartedWithTheStandardStreamsAlone) {
    MachineImage image;
    rich::build(image);
    TempDir bin;
    bin.write_file("psrinfo", "#!/bin/sh\nexec ls /proc/self/fd\n");
    std::filesystem::permissions(bin / "psrinfo", std::filesystem::perms::owner_all);
    RunResult commanded = run({.program = "kip",
                               .args = {"-v", "rom", "mp", "eisa", "isa", "con", "cpu"},
                               .image = &image,
                               .env = {{"PATH", bin.path() + ":/usr/bin:/bin"}}});
    // ls lists its own descriptor of the listing too: 3.
    EXPECT_TRUE(commanded.out.ends_with("\n\n0\n1\n2\n3\n\n")) << commanded.out.substr(commanded.out.rfind("\n\n\n"));
    EXPECT_EQ(commanded.status, 0);
}

TEST(ImageOpenErrors, EveryOpenFailsWithTheError) {
    struct Case {
        const char *path;
        const char *error;
        std::vector<std::string> args;
        std::string expected_err;
    };
    const Case cases[] = {
        {"/dev/mem", "EACCES", {"rom"}, "ERROR: Unable to open memory: Permission denied\n"},
        {"/dev/../dev/kmem", "EPERM", {"-v", "isa"}, "ERROR: Unable to open kernel memory: Operation not permitted\n"},
        {"/dev/pnp", "EACCES", {"-X", "isa"}, "\nDEBUG: Cannot open /dev/pnp: Permission denied\n"},
        {"/usr/lib/event/ttys", "EIO", {"-X", "con"},
         "\nDEBUG: cannot open: /usr/lib/event/ttys: Input/output error\n"},
        // The kernel image is opened for its symbols like any file.
        {"/unix", "EACCES", {"-X", "-v", "isa"}, "\nDEBUG: get_kaddr(PnP_BIOS_entry) fail\n"},
    };
    for (const Case &c : cases) {
        MachineImage image;
        image.machine = {
            {"hostname", "box"}, {"time", epoch}, {"open_errors", {{c.path, c.error}}}, {"pnp", {{"type", 1}}}};
        image.save();
        // The files are there: only opening them fails.
        image.write_mem(0xC0000, "\x55\xaa");
        pnp::set_bios_entry(image, 0xF0000);
        image.write_file("usr/lib/event/ttys", "tty00 ps2\n");
        RunResult r = run({.program = "kip", .args = c.args, .image = &image});
        EXPECT_NE(r.err.find(c.expected_err), std::string::npos) << c.path << "\n" << r.err;
        EXPECT_EQ(r.status, 0) << c.path;
    }
}

}  // namespace
