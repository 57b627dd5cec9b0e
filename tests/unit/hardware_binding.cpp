// SPDX-License-Identifier: GPL-2.0-or-later
// Reading one processor's memory binds to it only when a read can happen:
// without a memory device the process stays where it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/hardware.h"
#include "common/output.h"
#include "common/settings.h"
#include "platform/platform.h"
#include "support/cpu_image.h"
#include "support/image.h"

namespace {

std::string vendor_now() {
    uint32_t regs[4];
    platform::cpuid(0, regs);
    return std::string(reinterpret_cast<const char *>(&regs[1]), 4);
}

}  // namespace

TEST(HardwareBinding, NoBindingWithoutAMemoryDevice) {
    tavotest::MachineImage image;
    tavotest::CpuSpec first, second;
    first.vendor = "GenuineIntel";
    second.vendor = "AuthenticAMD";
    image.machine["cpus"] = tavotest::cpus_json({first, second});
    image.save();
    ASSERT_EQ(platform::try_select_backend(image.path().c_str()), "");
    reset_hardware_state();
    char *text = nullptr;
    size_t size = 0;
    errorFd = open_memstream(&text, &size);

    // Bound to processor 1 by hand: a binding and unbinding for the read
    // would leave the process unbound, that is on processor 0.
    ASSERT_EQ(lock_cpu(1), 0);
    uint32_t value = 0xA5A5A5A5;
    for (int cpu : {0, 1, 7}) {
        errno = 0;
        EXPECT_EQ(read_cpu_mem(cpu, 0xFEE00020, &value, sizeof value), -1) << cpu;
        EXPECT_EQ(errno, ENOENT) << cpu;
        EXPECT_EQ(vendor_now(), "Auth") << cpu;
    }
    EXPECT_EQ(value, 0xA5A5A5A5u);
    unlock_cpu();
    fclose(errorFd);
    errorFd = stderr;
    EXPECT_EQ(std::string(text, size), "ERROR: Unable to open memory: No such file or directory\n");
    free(text);

    // With the device there, the read binds and lets go again.
    image.set_mem_size(0x1000);
    reset_hardware_state();
    ASSERT_EQ(lock_cpu(1), 0);
    EXPECT_EQ(read_cpu_mem(1, 0x10, &value, sizeof value), 4);
    EXPECT_EQ(vendor_now(), "Genu");
    platform::try_select_backend("");
    reset_hardware_state();
}
