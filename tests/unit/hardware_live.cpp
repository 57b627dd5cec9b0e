// SPDX-License-Identifier: GPL-2.0-or-later
// Processor binding on the live machine: binding really moves the process,
// and unbinding gives back the processors it could use before.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <vector>

#include "common/hardware.h"
#include "common/kernel_symbols.h"
#include "platform/linux/kernel.h"
#include "platform/platform.h"

namespace {

cpu_set_t current_affinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return set;
}

}  // namespace

TEST(HardwareLive, BindingMovesTheProcessAndUnbindingRestoresItsProcessors) {
    ASSERT_EQ(platform::try_select_backend(""), "");
    const cpu_set_t start = current_affinity();
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &start)) allowed.push_back(cpu);
    ASSERT_FALSE(allowed.empty());

    // Processor n is the n-th online processor; the ones this process may
    // not use cannot be bound.
    std::vector<int> online = platform::online_cpus().value_or(allowed);
    for (size_t n = 0; n < online.size(); ++n) {
        const int cpu = online[n];
        if (std::find(allowed.begin(), allowed.end(), cpu) == allowed.end()) {
            EXPECT_EQ(lock_cpu(static_cast<int>(n)), -1) << cpu;
            continue;
        }
        ASSERT_EQ(lock_cpu(static_cast<int>(n)), 0) << cpu;
        EXPECT_EQ(sched_getcpu(), cpu);
        const cpu_set_t bound = current_affinity();
        EXPECT_EQ(CPU_COUNT(&bound), 1);
        EXPECT_TRUE(CPU_ISSET(cpu, &bound));
        unlock_cpu();
        const cpu_set_t after = current_affinity();
        EXPECT_TRUE(CPU_EQUAL(&after, &start)) << "after processor " << cpu;
    }

    // Processors that cannot be had: the binding fails and nothing changes.
    for (int cpu : {-2, CPU_SETSIZE, CPU_SETSIZE + 7}) {
        EXPECT_EQ(lock_cpu(cpu), -1) << cpu;
        const cpu_set_t after = current_affinity();
        EXPECT_TRUE(CPU_EQUAL(&after, &start)) << cpu;
    }
    char buf[4];
    EXPECT_EQ(read_cpu_mem(CPU_SETSIZE + 1, 0, buf, sizeof buf), -1);
    const cpu_set_t after = current_affinity();
    EXPECT_TRUE(CPU_EQUAL(&after, &start));
}

TEST(HardwareLive, ProcessorCountIsTheOnlineProcessors) {
    ASSERT_EQ(platform::try_select_backend(""), "");
    EXPECT_EQ(get_num_cpu(), sysconf(_SC_NPROCESSORS_ONLN));
}
