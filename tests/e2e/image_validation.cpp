// SPDX-License-Identifier: GPL-2.0-or-later
// A bad machine image stops the run before any report.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/image.h"

using namespace tavotest;

namespace {

// Each bad text is tried with all four program names, since the check has to come first whichever
// one is run. Even with -h alone nothing may reach standard output.
TEST(ImageValidation, BadFilesExit22BeforeAnyReport) {
    struct Case {
        const char *text;
        const char *fault;
    };
    // The three faults are a key that is not known, a known key with a value of the wrong type,
    // named by its path down to the array index, and text that is not JSON at all.
    const Case cases[] = {
        {R"({"num_cpus": 2})", "top level: unknown key \"num_cpus\""},
        {R"({"cpus": [{"tsc_hz": "fast"}]})", "cpus[0].tsc_hz: expected an integer or a 0x hexadecimal string"},
        {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
             "'[', '{', or a literal"},
    };
    for (const Case &c : cases) {
        MachineImage image;
        // The text is written as it stands, because image.machine holds parsed JSON and could not
        // carry text that fails to parse.
        image.save_raw(c.text);
        for (const char *program : {"tavo", "kip", "quoddle", "hasit"}) {
            RunResult r = run({.program = program, .args = {"-h"}, .image = &image});
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "TAVOROOT " + image.path() + "/machine.json: " + c.fault + "\n");
            EXPECT_EQ(r.status, 22);
        }
    }
}

// TAVOROOT is set by hand here because a MachineImage always supplies a real directory. A regular
// file and a path that does not exist get the same message.
TEST(ImageValidation, RootMustBeADirectory) {
    TempDir dir;
    dir.write_file("plain", "x");
    for (std::string root : {dir / "plain", dir / "missing"}) {
        RunResult r = run({.program = "kip", .args = {"ram"}, .env = {{"TAVOROOT", root}}});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "TAVOROOT " + root + ": not a directory\n");
        EXPECT_EQ(r.status, 22);
    }
    // An empty TAVOROOT means the live machine.
    RunResult r = run({.program = "kip", .args = {"ram"}, .env = {{"TAVOROOT", ""}}});
    EXPECT_EQ(r.status, 0);
    // The figures depend on the host, so only the label is looked for.
    EXPECT_NE(r.out.find("Total Memory"), std::string::npos);
}

// A missing machine.json is accepted where a malformed one is refused: cpu and ram are still
// answered with yes, and nothing is reported as an error.
TEST(ImageValidation, MissingMachineJsonIsEmpty) {
    MachineImage image;  // nothing saved
    RunResult r = run({.program = "hasit", .args = {"-v", "cpu", "ram"}, .image = &image});
    EXPECT_EQ(r.out, "Sure do! :-)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace

namespace {

// A directory of that name must not pass for a missing file, or the run would go on with an empty
// machine instead of stopping with 22.
TEST(ImageValidation, MachineJsonThatIsNoFileIsRefused) {
    MachineImage image;
    image.make_dir("machine.json");
    RunResult r = run({.program = "tavo", .args = {"-r", "ram"}, .image = &image});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "TAVOROOT " + image.path() + "/machine.json: not a regular file\n");
    EXPECT_EQ(r.status, 22);
}

}  // namespace

namespace {

// Links inside an image resolve inside it, as under chroot.
TEST(ImagePaths, SymbolicLinksStayInsideTheImage) {
    MachineImage image;
    image.machine = {{"hostname", "box"}, {"time", 0}};
    image.save();
    // The empty file makes the two outcomes differ: if the link is followed inside the image, the
    // open succeeds and only the signature read fails. If it were not found, the line about being
    // unable to open memory would appear as well.
    image.write_file("captured/mem.img", "");
    image.make_dir("dev");
    std::filesystem::create_symlink("/captured/mem.img", image / "dev/mem");
    // Absolute and climbing links name files of the image, never of the host.
    image.make_dir("stand");
    // Climbing stops at the image's root, as under chroot, so this names the image's own
    // etc/passwd, which the test never creates.
    std::filesystem::create_symlink("../../../../../../etc/passwd", image / "stand/unix");
    RunResult r = run({.program = "kip", .args = {"-X", "-n", "/stand/unix", "eisa"}, .image = &image});
    EXPECT_EQ(r.err, "\nDEBUG: EISA signature read fail\n");  // /dev/mem opened, and empty
    // The report program ends with 0 although the signature could not be read; hasit below turns a
    // failed look-up into status 19.
    EXPECT_EQ(r.status, 0);
    r = run({.program = "hasit", .args = {"-X", "-n", "/stand/unix", "mp"}, .image = &image});
    EXPECT_EQ(r.err, "\nDEBUG: get_kaddr(mpswp) fail\n");
    EXPECT_EQ(r.status, 19);
}

// Of the 300 letters the header keeps the first 250, and the date must still follow them. Time 0
// makes that date the fixed start of 1970. Only the start of the output is compared, so the memory
// figures after it do not matter.
TEST(ImagePaths, LongHostNameIsCutNotDropped) {
    MachineImage image;
    image.machine = {{"hostname", std::string(300, 'h')}, {"time", 0}, {"memory", {{"pagesize", 1}}}};
    image.save();
    RunResult r = run({.program = "kip", .args = {"ram"}, .image = &image});
    EXPECT_TRUE(r.out.starts_with("\nReport about memory for " + std::string(250, 'h') + " on Thu Jan  1 00:00:00 1970\n"))
        << r.out;
}

}  // namespace
