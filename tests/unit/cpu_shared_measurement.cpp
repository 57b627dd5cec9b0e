// SPDX-License-Identifier: GPL-2.0-or-later
// The speed measurement of all processors across one shared sleep, on a
// machine image whose virtual clock counts the sleeps: each processor's own
// counter over its own interval, and a turn of its own for a processor whose
// binding fails in either pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/hardware.h"
#include "platform/platform.h"
#include "reports/cpu.h"
#include "support/cpu_image.h"
#include "support/image.h"

using tavotest::CpuSpec;
using tavotest::cpu_id;

namespace {

// Which binding attempts fail: (processor, attempt), the attempts of one
// processor counted from 1. A failed attempt leaves the binding as it was.
std::set<std::pair<int, int>> failing;
std::vector<int> attempts;

int scripted_bind(int cpu) {
    if (cpu >= static_cast<int>(attempts.size())) attempts.resize(static_cast<size_t>(cpu) + 1);
    const int attempt = ++attempts[static_cast<size_t>(cpu)];
    if (failing.count({cpu, attempt})) return -1;
    return lock_cpu(cpu);
}

void scripted_unbind() { unlock_cpu(); }

// Processor n runs at (n + 1) x 100 MHz, and its model says which it is.
std::vector<CpuSpec> four_processors() {
    std::vector<CpuSpec> cpus;
    for (unsigned n = 0; n < 4; ++n) {
        CpuSpec c;
        c.id = cpu_id(0, 6, n + 1, 0);
        c.tsc_hz = 100000000ull * (n + 1);
        cpus.push_back(c);
    }
    return cpus;
}

struct Turn {
    unsigned model;  // which processor's identification the turn holds
    unsigned long mhz;
};

struct Case {
    const char *what;
    std::set<std::pair<int, int>> failing;
    std::vector<Turn> turns;
    long seconds;  // how far the virtual clock moved
};

}  // namespace

TEST(CpuSharedMeasurement, OwnCounterOwnIntervalAndLoneTurnsForFailedBindings) {
    const Case cases[] = {
        {"every binding holds", {}, {{1, 100}, {2, 200}, {3, 300}, {4, 400}}, 1},
        {"first pass fails, own turn bound", {{2, 1}}, {{1, 100}, {2, 200}, {3, 300}, {4, 400}}, 2},
        // Still bound to processor 0 then: its counter must not end processor 1's interval.
        {"second pass fails, own turn bound", {{1, 2}}, {{1, 100}, {2, 200}, {3, 300}, {4, 400}}, 2},
        {"never bound: the turn runs on processor 0", {{3, 1}, {3, 2}}, {{1, 100}, {2, 200}, {3, 300}, {1, 100}}, 2},
        {"several, in both passes",
         {{1, 1}, {3, 1}, {2, 2}},
         {{1, 100}, {2, 200}, {3, 300}, {4, 400}},
         4},
        {"processor 0 itself", {{0, 2}, {0, 3}}, {{1, 100}, {2, 200}, {3, 300}, {4, 400}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tavotest::MachineImage image;
        image.machine["time"] = 900000000;
        image.machine["cpus"] = tavotest::cpus_json(four_processors());
        image.save();
        ASSERT_EQ(platform::try_select_backend(image.path().c_str()), "");
        failing = c.failing;
        attempts.clear();

        const std::vector<CpuTurn> turns = examine_processors(4, false, {scripted_bind, scripted_unbind});
        ASSERT_EQ(turns.size(), c.turns.size());
        for (size_t n = 0; n < turns.size(); ++n) {
            SCOPED_TRACE("processor " + std::to_string(n));
            EXPECT_TRUE(turns[n].recognised);
            EXPECT_EQ((turns[n].id >> 4) & 0xF, c.turns[n].model);
            EXPECT_EQ(turns[n].speed, c.turns[n].mhz);
        }
        EXPECT_EQ(platform::time() - 900000000, c.seconds);
        // Unbound at the end: an unbound process runs on processor 0.
        EXPECT_EQ(get_cpu_id(), cpu_id(0, 6, 1, 0));
    }
    platform::try_select_backend("");
}

TEST(CpuSharedMeasurement, OnlyRecognisedProcessorsAreMeasured) {
    std::vector<CpuSpec> cpus = four_processors();
    cpus[1].id = cpu_id(0, 15, 2, 0);
    cpus[2].id = cpu_id(0, 15, 3, 0);
    struct Mix {
        const char *what;
        std::vector<CpuSpec> cpus;
        std::set<std::pair<int, int>> failing;
        std::vector<unsigned long> mhz;
        long seconds;
    };
    const Mix mixes[] = {
        {"two of four", cpus, {}, {100, 0, 0, 400}, 1},
        {"an unknown one on a turn of its own does not sleep", cpus, {{2, 1}}, {100, 0, 0, 400}, 1},
        {"none", {cpus[1], cpus[2]}, {}, {0, 0}, 0},
    };
    for (const Mix &m : mixes) {
        SCOPED_TRACE(m.what);
        tavotest::MachineImage image;
        image.machine["time"] = 900000000;
        image.machine["cpus"] = tavotest::cpus_json(m.cpus);
        image.save();
        ASSERT_EQ(platform::try_select_backend(image.path().c_str()), "");
        failing = m.failing;
        attempts.clear();
        const std::vector<CpuTurn> turns =
            examine_processors(static_cast<int>(m.cpus.size()), true, {scripted_bind, scripted_unbind});
        ASSERT_EQ(turns.size(), m.mhz.size());
        for (size_t n = 0; n < turns.size(); ++n) {
            EXPECT_EQ(turns[n].recognised, m.mhz[n] != 0) << n;
            EXPECT_EQ(turns[n].speed, m.mhz[n]) << n;
        }
        EXPECT_EQ(platform::time() - 900000000, m.seconds);
    }
    platform::try_select_backend("");
}
