// SPDX-License-Identifier: GPL-2.0-or-later
// The processor's own answers on the live machine: its vendor string, and
// the speed measurement with the counter allowed and forbidden.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <x86intrin.h>

#include "common/hardware.h"
#include "platform/platform.h"
#include "reports/cpu.h"

namespace {

std::string cpuinfo_field(const std::string &key) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

double raw_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void dummy_handler(int) {}

}  // namespace

TEST(CpuLive, VendorStringIsTheOneTheKernelSaw) {
    ASSERT_EQ(platform::try_select_backend(""), "");
    const std::string expected = cpuinfo_field("vendor_id");
    if (expected.empty()) GTEST_SKIP() << "no vendor_id in /proc/cpuinfo";
    EXPECT_EQ(get_cpu_vendorid(), expected);
}

// The kernel's clocks run on its calibrated counter frequency, so counting
// ticks across an interval of the raw monotonic clock gives that frequency.
TEST(CpuLive, SpeedAgreesWithTheKernelsCounterFrequency) {
    ASSERT_EQ(platform::try_select_backend(""), "");
    if (cpuinfo_field("flags").find("constant_tsc") == std::string::npos)
        GTEST_SKIP() << "the counter rate follows the clock here";
    ASSERT_EQ(lock_cpu(sched_getcpu()), 0);
    // A shared machine may preempt either measurement at a bad moment: a few
    // attempts, and one must agree.
    double kernel_mhz = 0;
    unsigned long mhz = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double t0 = raw_seconds();
        const unsigned long long c0 = __rdtsc();
        usleep(500000);
        const unsigned long long c1 = __rdtsc();
        const double t1 = raw_seconds();
        kernel_mhz = static_cast<double>(c1 - c0) / ((t1 - t0) * 1e6);
        mhz = calculate_cpu_speed();
        if (std::abs(static_cast<double>(mhz) - kernel_mhz) <= kernel_mhz * 0.005) break;
    }
    unlock_cpu();
    EXPECT_NEAR(static_cast<double>(mhz), kernel_mhz, kernel_mhz * 0.005);
}

// In a child, so that the forbidden counter cannot upset the test runner's
// clocks; the child reports through its exit status.
TEST(CpuLive, ForbiddenCounterGivesZeroAtOnceAndKeepsTheSignalAction) {
    ASSERT_EQ(platform::try_select_backend(""), "");
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(10);  // a handler that failed to step over the read would loop
        struct sigaction mine {};
        mine.sa_handler = dummy_handler;
        sigemptyset(&mine.sa_mask);
        sigaddset(&mine.sa_mask, SIGUSR1);
        mine.sa_flags = SA_RESTART;
        if (sigaction(SIGSEGV, &mine, nullptr) != 0) _exit(10);
        if (prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0) != 0) _exit(11);
        platform::TimeStamp before{}, after{};
        platform::ftime(&before);
        const unsigned long first = calculate_cpu_speed();
        platform::ftime(&after);
        if (first != 0) _exit(1);
        const double spent = static_cast<double>(after.time - before.time) + (after.millitm - before.millitm) / 1000.0;
        if (spent > 0.5) _exit(2);
        struct sigaction now {};
        sigaction(SIGSEGV, nullptr, &now);
        if (now.sa_handler != dummy_handler || (now.sa_flags & SA_SIGINFO) || !sigismember(&now.sa_mask, SIGUSR1))
            _exit(3);
        // Readable again, but the earlier fault still counts.
        if (prctl(PR_SET_TSC, PR_TSC_ENABLE, 0, 0, 0) != 0) _exit(12);
        if (calculate_cpu_speed() != 0) _exit(4);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not 0; 2: slept; 3: action changed; 4: second call; 1x: set-up";
}
