// SPDX-License-Identifier: GPL-2.0-or-later
// The machine the suite runs on, captured and replayed: the replay prints
// what the live run prints, but for the lines that a live machine changes
// from one run to the next.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "support/capture.h"
#include "support/image.h"

using namespace tavotest;

namespace {

// Report headers and the processor listing's blocks carry the moment of
// the run, speeds are measured anew (a replayed speed comes from the
// captured counter rate, a listed clock is the processor's current one),
// the memory free for programs moves while the machine runs, and so do a
// readable local APIC's timer counts and pending interrupts (two lines each).
std::string steady_lines(const std::string &text) {
    static const std::regex moving(
        R"(^(Report about .*|    The speed of (CPU \d+|the CPU) is approximately \d+Mhz|    General Memory:.*|)"
        R"(\t(Initial|Current) Count: .*|Status of virtual processor \d+ as of: .*|  The .* operates at \d+ MHz,?)$)");
    static const std::regex moving_pair(R"(^\t(In-Service|Interrupt Req): .*$)");
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, moving_pair)) {
            std::getline(in, line);
            continue;
        }
        if (!std::regex_match(line, moving)) kept += line + "\n";
    }
    return kept;
}

TEST(CaptureLive, ThisMachineReplaysAsItRuns) {
    TempDir out, cwd;
    std::string dir = out / "live";
    RunResult captured = run({.program = "tavo-capture", .args = {dir}, .cwd = cwd.path()});
    ASSERT_EQ(captured.status, 0) << captured.err;
    EXPECT_EQ(captured.out, "");
    // Whatever this machine withholds is said, one line each.
    EXPECT_TRUE(only_withheld_lines(captured.err)) << captured.err;

    RunResult live = run({.program = "tavo", .args = {"-v"}, .cwd = cwd.path()});
    RunResult replayed = run({.program = "tavo", .args = {"-v"}, .env = {{"TAVOROOT", dir}}, .cwd = cwd.path()});
    EXPECT_EQ(steady_lines(replayed.out), steady_lines(live.out));
    EXPECT_EQ(replayed.err, live.err);
    EXPECT_EQ(replayed.status, live.status);
    EXPECT_NE(replayed.out.find("\nReport about cpu for "), std::string::npos) << replayed.out;
}

// A process forbidden the counter (as a platform may forbid user programs)
// is captured as a machine whose counter faults, and the capture itself
// reads no clock through the counter.
TEST(CaptureLive, AForbiddenCounterIsCapturedAsForbidden) {
    if (built_with_address_sanitizer) GTEST_SKIP() << "the sanitizer's allocator reads the counter through the vDSO";
    TempDir out, cwd;
    std::string dir = out / "live";
    const std::pair<std::string, std::string> preload = {"LD_PRELOAD", build_path("forbid_counter.so")};
    const std::pair<std::string, std::string> sanitizer = {"ASAN_OPTIONS", "verify_asan_link_order=0"};
    RunResult captured =
        run({.program = "tavo-capture", .args = {dir}, .env = {preload, sanitizer}, .cwd = cwd.path()});
    ASSERT_EQ(captured.status, 0) << captured.err;
    nlohmann::json machine = nlohmann::json::parse(std::ifstream(dir + "/machine.json"));
    EXPECT_EQ(machine["rdtsc"], "forbidden");
    for (const auto &cpu : machine["cpus"]) EXPECT_FALSE(cpu.contains("tsc_hz"));

    RunResult live = run({.program = "kip", .args = {"cpu"}, .env = {preload, sanitizer}, .cwd = cwd.path()});
    RunResult replayed = run({.program = "kip", .args = {"cpu"}, .env = {{"TAVOROOT", dir}}, .cwd = cwd.path()});
    EXPECT_EQ(steady_lines(replayed.out), steady_lines(live.out));
    EXPECT_EQ(replayed.err, live.err);
}

}  // namespace
