// SPDX-License-Identifier: GPL-2.0-or-later
// Runs that meet faults: exhausted memory, no rights, a pager that quits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "support/image.h"

using namespace tavotest;

namespace {

size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(HardeningFaults, MemoryThatCannotBeHadEndsWithStatus12) {
    if (built_with_address_sanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs an unlimited address space";
    MachineImage image;
    // Reading this machine.json needs far more than the limit allows.
    image.save_raw("{\"hostname\": \"" + std::string(96u << 20, 'x') + "\"}");
    RunResult r = run({.program = "kip", .args = {"ram"}, .image = &image, .address_space_limit = 64u << 20});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot allocate memory\n");
    EXPECT_EQ(r.status, 12);
}

TEST(HardeningFaults, UnprivilegedLiveRunFinishesEveryReport) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become an unprivileged user";
    RunResult r = run({.program = "tavo", .args = {"-v"}, .uid = 65534});
    EXPECT_EQ(r.status, 0) << r.err;
    // Denied, or missing where the machine has none: said once either way.
    EXPECT_EQ(count_of(r.err, "ERROR: Unable to open memory: "), 1u) << r.err;
    EXPECT_LE(count_of(r.err, "ERROR: Unable to open kernel memory: "), 1u) << r.err;
    for (const char *title : {"cpu", "memory", "ROM", "MP", "console", "PCI", "cfg"})
        EXPECT_NE(r.out.find(std::string("\nReport about ") + title + " "), std::string::npos) << title;
}

TEST(HardeningFaults, PagerThatQuitsAtOnceLeavesNoHungRun) {
    MachineImage image;
    image.machine = {{"hostname", "box"}, {"time", 0}};
    image.save();
    auto start = std::chrono::steady_clock::now();
    RunResult r = run({.program = "tavo", .args = {"-p", "true", "-v"}, .image = &image});
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);
    // Output into a pager that is gone ends the run like any pipe reader's exit.
    EXPECT_TRUE(r.status == 0 || r.status == 128 + SIGPIPE) << r.status;
    EXPECT_EQ(r.out, "");
}

}  // namespace
