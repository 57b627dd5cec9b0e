// A bad machine image stops the run before any report.
#include <gtest/gtest.h>

#include "support/image.h"

using namespace tavotest;

namespace {

TEST(ImageValidation, BadFilesExit22BeforeAnyReport) {
    struct Case {
        const char *text;
        const char *fault;
    };
    const Case cases[] = {
        {R"({"num_cpus": 2})", "top level: unknown key \"num_cpus\""},
        {R"({"cpus": [{"tsc_hz": "fast"}]})", "cpus[0].tsc_hz: expected an integer or a 0x hexadecimal string"},
        {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
             "'[', '{', or a literal"},
    };
    for (const Case &c : cases) {
        MachineImage image;
        image.save_raw(c.text);
        for (const char *program : {"tavo", "kip", "quoddle", "hasit"}) {
            RunResult r = run({.program = program, .args = {"-h"}, .image = &image});
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "TAVOROOT " + image.path() + "/machine.json: " + c.fault + "\n");
            EXPECT_EQ(r.status, 22);
        }
    }
}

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
    EXPECT_NE(r.out.find("Total Memory"), std::string::npos);
}

TEST(ImageValidation, MissingMachineJsonIsEmpty) {
    MachineImage image;  // nothing saved
    RunResult r = run({.program = "hasit", .args = {"-v", "cpu", "ram"}, .image = &image});
    EXPECT_EQ(r.out, "Sure do! :-)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace

namespace {

TEST(ImageValidation, MachineJsonThatIsNoFileIsRefused) {
    MachineImage image;
    image.make_dir("machine.json");
    RunResult r = run({.program = "tavo", .args = {"-r", "ram"}, .image = &image});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "TAVOROOT " + image.path() + "/machine.json: not a regular file\n");
    EXPECT_EQ(r.status, 22);
}

}  // namespace
