// SPDX-License-Identifier: GPL-2.0-or-later
// The fuzz script's bounds, from the commands it would run.
#include <gtest/gtest.h>

#include <string>

#include "support/image.h"

using namespace tavotest;

namespace {

// Runs the fuzz script in dry-run mode and checks the command line it prints, without any fuzzing.
// The caller's own TAVO_FUZZ settings are unset first, so a case sees the script's defaults except
// where it sets a variable itself.
RunResult dry_run(std::vector<std::pair<std::string, std::string>> env) {
    env.emplace_back("TAVO_FUZZ_DRY_RUN", "1");
    return run({.program = "/bin/sh", .args = {std::string(TAVO_SOURCE_DIR) + "/scripts/fuzz", "fuzz_console"},
                .env = env, .unset_env = {"TAVO_FUZZ_RUNS", "TAVO_FUZZ_SECONDS", "TAVO_FUZZ_BUILD_DIR"}});
}

TEST(FuzzScript, RunsOfZeroMeanNoBound) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        std::string runs;
        std::string seconds;
    };
    // For libFuzzer -runs=-1 means no limit, so a setting of 0 has to be turned into -1. The
    // blanks around the expected options keep -runs=500 from matching a longer number such as
    // -runs=5000.
    const Case cases[] = {
        {{}, " -runs=20000 ", " -max_total_time=20 "},
        {{{"TAVO_FUZZ_RUNS", "0"}, {"TAVO_FUZZ_SECONDS", "3600"}}, " -runs=-1 ", " -max_total_time=3600 "},
        {{{"TAVO_FUZZ_RUNS", "500"}}, " -runs=500 ", " -max_total_time=20 "},
    };
    for (const Case &c : cases) {
        RunResult r = dry_run(c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("fuzz-build/fuzz/fuzz_console ")) << r.out;
        EXPECT_NE(r.out.find(c.runs), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.seconds), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" fuzz/corpus/console "), std::string::npos) << r.out;
    }
}

}  // namespace
