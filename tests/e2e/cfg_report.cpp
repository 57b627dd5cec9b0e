// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration report copies the platform's commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/image.h"

using namespace tavotest;

namespace {

// The image lists no commands, so the report's commands run on the host and the expected output
// depends on what is installed there. Both spellings of the report name must give the same "cfg"
// header.
TEST(CfgReport, HeaderThenCommandOutput) {
    MachineImage image;
    image.machine = {{"hostname", "box"}, {"time", 930000000}};
    image.save();
    for (const char *name : {"cfg", "config"}) {
        RunResult r = run({.program = "kip", .args = {name}, .image = &image});
        std::string expected = header("cfg", "box", 930000000);
        bool has_uname = access("/sbin/uname", X_OK) == 0;
        if (!has_uname) {
            // With no uname to run, nothing stands between the header and the two closing
            // newlines, and the complaint naming the path goes to standard error.
            EXPECT_EQ(r.out, expected + "\n\n");
            EXPECT_NE(r.err.find("/sbin/uname"), std::string::npos) << r.err;
        } else {
            // The host's own uname output can't be predicted, so only the text around it is
            // checked.
            EXPECT_TRUE(r.out.starts_with(expected)) << r.out;
            EXPECT_TRUE(r.out.ends_with("\n\n")) << r.out;
        }
        // A command that is missing doesn't change the exit status.
        EXPECT_EQ(r.status, 0);
    }
}

TEST(CfgReport, VerboseAddsTheResourceDatabase) {
    MachineImage image;
    image.machine = {{"hostname", "box"}, {"time", 930000000}};
    image.save();
    RunResult plain = run({.program = "kip", .args = {"cfg"}, .image = &image});
    RunResult verbose = run({.program = "kip", .args = {"-v", "cfg"}, .image = &image});
    // The second command runs only with -v: its pipeline's complaints appear then.
    EXPECT_EQ(plain.err.find("/usr/sbin/crash"), std::string::npos);
    if (access("/usr/sbin/crash", X_OK) != 0) {
        EXPECT_NE(verbose.err.find("/usr/sbin/crash"), std::string::npos) << verbose.err;
    }
    // The image's fixed time gives both runs the same header, so the plain output can be compared
    // as an exact prefix.
    EXPECT_TRUE(verbose.out.starts_with(plain.out));
}

}  // namespace
