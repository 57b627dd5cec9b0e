// SPDX-License-Identifier: GPL-2.0-or-later
// The live machine's doors on Linux: processor numbers from the online
// list, the running kernel's facts where no kernel image lies at the
// default path, and reads of the local APIC page register by register.
#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/hardware.h"
#include "common/kernel_symbols.h"
#include "platform/linux/kernel.h"
#include "platform/platform.h"
#include "support/image.h"
#include "support/linux_sysfs.h"

namespace {

struct FixtureRoots {
    explicit FixtureRoots(const tavotest::TempDir &root) {
        platform::set_linux_roots_for_tests({root / "sys", root / "proc"});
    }
    ~FixtureRoots() { platform::set_linux_roots_for_tests({}); }
};

std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

}  // namespace

TEST(LinuxProcessors, CpuLists) {
    struct Case {
        const char *text;
        std::optional<std::vector<int>> cpus;
    };
    const Case cases[] = {
        {"0\n", std::vector<int>{0}},
        {"0-3\n", std::vector<int>{0, 1, 2, 3}},
        {"0,2-3\n", std::vector<int>{0, 2, 3}},
        {"1,3,5-6,9", std::vector<int>{1, 3, 5, 6, 9}},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"0-", std::nullopt},
        {"3-1", std::nullopt},
        {"0,,2", std::nullopt},
        {"0,", std::nullopt},
        {"2,1", std::nullopt},
        {"0-2,2", std::nullopt},
        {"x", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(platform::parse_cpu_list(c.text), c.cpus) << '"' << c.text << '"';

    // As many processors as a machine may have, and no more.
    std::vector<int> most(65536);
    for (int i = 0; i < 65536; ++i) most[static_cast<size_t>(i)] = i;
    EXPECT_EQ(platform::parse_cpu_list("0-65535\n"), most);
    EXPECT_EQ(platform::parse_cpu_list("0-65536\n"), std::nullopt);
    most.back() = 99999;
    EXPECT_EQ(platform::parse_cpu_list("0-65534,99999"), most);
    EXPECT_EQ(platform::parse_cpu_list("0-65534,99998-99999"), std::nullopt);
    EXPECT_EQ(platform::parse_cpu_list("0-1048576"), std::nullopt);
}

// Processor n is the n-th online processor: a list with gaps, made of
// processors this process may use, moves it to exactly those.
TEST(LinuxProcessors, BindingFollowsTheOnlineList) {
    ASSERT_EQ(platform::try_select_backend(""), "");
    std::vector<int> allowed = allowed_cpus();
    ASSERT_FALSE(allowed.empty());
    std::vector<int> listed;
    for (size_t i = 0; i < allowed.size(); i += 2) listed.push_back(allowed[i]);
    std::string text;
    for (int cpu : listed) text += (text.empty() ? "" : ",") + std::to_string(cpu);

    tavotest::TempDir root;
    tavotest::linux_pc::write_online_cpus(root, text + "\n");
    FixtureRoots roots(root);
    EXPECT_EQ(get_num_cpu(), static_cast<int>(listed.size()));
    for (size_t n = 0; n < listed.size(); ++n) {
        ASSERT_EQ(lock_cpu(static_cast<int>(n)), 0) << n;
        EXPECT_EQ(sched_getcpu(), listed[n]) << n;
        unlock_cpu();
    }
    EXPECT_EQ(allowed_cpus(), allowed);
    errno = 0;
    EXPECT_EQ(lock_cpu(static_cast<int>(listed.size())), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(lock_cpu(-2), -1);
    EXPECT_EQ(allowed_cpus(), allowed);

    // The list is read once: a changed list counts only once the roots move anew.
    tavotest::linux_pc::write_online_cpus(root, std::to_string(CPU_SETSIZE - 1) + "\n");
    EXPECT_EQ(get_num_cpu(), static_cast<int>(listed.size()));
    platform::set_linux_roots_for_tests({root / "sys", root / "proc"});

    // A listed processor the machine does not have cannot be had.
    EXPECT_EQ(get_num_cpu(), 1);
    EXPECT_EQ(lock_cpu(0), -1);
    EXPECT_EQ(allowed_cpus(), allowed);

    // Without a readable list the kernel's own count serves, and processor n is n.
    tavotest::linux_pc::write_online_cpus(root, "garbage\n");
    platform::set_linux_roots_for_tests({root / "sys", root / "proc"});
    EXPECT_EQ(get_num_cpu(), sysconf(_SC_NPROCESSORS_ONLN));
    ASSERT_EQ(lock_cpu(allowed[0]), 0);
    EXPECT_EQ(sched_getcpu(), allowed[0]);
    unlock_cpu();
}

TEST(LinuxKernel, VersionsThatNameSmp) {
    struct Case {
        const char *version;
        bool smp;
    };
    const Case cases[] = {
        {"#1 SMP PREEMPT_DYNAMIC Debian 6.1.158-1 (2025-11-09)\n", true},
        {"#1 SMP PREEMPT_DYNAMIC @0\n", true},
        {"#7 PREEMPT Tue Mar 4 10:00:00 UTC 2025\n", false},
        {"#1 NOSMP\n", false},
        {"#1 smp\n", false},
        {"#1\tSMP\n", true},
        {"SMP", true},
        {"", false},
    };
    for (const Case &c : cases) EXPECT_EQ(platform::version_names_smp(c.version), c.smp) << c.version;
}

TEST(LinuxKernel, RunningKernelAnswersWhereNoImageLiesAtTheDefault) {
    ASSERT_EQ(platform::try_select_backend(""), "");
    tavotest::TempDir root;
    root.write_file("boot/not-elf", "no kernel image\n");
    const std::string missing = root / "unix", present = root / "boot/not-elf";
    FixtureRoots roots(root);
    struct Case {
        const char *what;
        const char *version;  // nullptr: no version file
        std::string kernel;
        bool defaulted;
        const char *symbol;
        int result;
    };
    const Case cases[] = {
        {"multiprocessor kernel", "#1 SMP PREEMPT_DYNAMIC\n", missing, true, "mpswp", 0},
        {"no PnP BIOS entry kept", "#1 SMP PREEMPT_DYNAMIC\n", missing, true, "PnP_BIOS_entry", -1},
        {"uniprocessor kernel", "#1 PREEMPT\n", missing, true, "mpswp", -1},
        {"version unreadable", nullptr, missing, true, "mpswp", -1},
        {"named with -n", "#1 SMP\n", missing, false, "mpswp", -1},
        {"an image at the default is read", "#1 SMP\n", present, true, "mpswp", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((root / "proc/sys/kernel/version").c_str());
        if (c.version) tavotest::linux_pc::write_kernel_version(root, c.version);
        uint64_t value = 0;
        EXPECT_EQ(platform::kernel_symbol(c.kernel.c_str(), c.defaulted, c.symbol, &value), c.result);
        if (c.result == 0) {
            EXPECT_EQ(value, platform::running_kernel_mpswp);
        }
    }
}

namespace {

// Physical memory as Linux's /dev/mem gives it: outside the local APIC page
// each byte is the low byte of its address; inside, only an aligned 4-byte
// read returns a register, as the device answers.
struct FakeMemory {
    std::map<uint32_t, uint32_t> lapic;  // offset -> value
    std::vector<uint32_t> lapic_reads;   // offsets read
    bool page_fails = false;
    long operator()(uint64_t address, void *buffer, size_t count) {
        auto *out = static_cast<uint8_t *>(buffer);
        bool inside = address < platform::lapic_page_end && address + count > platform::lapic_page;
        if (!inside) {
            for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(address + i);
            return static_cast<long>(count);
        }
        if (page_fails) {
            errno = EPERM;
            return -1;
        }
        EXPECT_TRUE(count == 4 && address % 4 == 0 && address >= platform::lapic_page)
            << std::hex << address << " " << count;
        uint32_t offset = static_cast<uint32_t>(address - platform::lapic_page);
        lapic_reads.push_back(offset);
        uint32_t value = lapic.count(offset) ? lapic[offset] : 0;
        memcpy(out, &value, std::min<size_t>(count, sizeof value));
        return static_cast<long>(count);
    }
};

}  // namespace

TEST(LinuxApic, PageReadRegisterByRegister) {
    FakeMemory memory;
    memory.lapic = {{0x020, 0x01000000}, {0x030, 0x00050014}, {0x0B0, 0xDEADBEEF}, {0x0F0, 0x000001FF},
                    {0x110, 0x00020000}, {0x3E0, 0x0000000B}};
    platform::PhysRead read = [&memory](uint64_t a, void *b, size_t n) { return memory(a, b, n); };
    uint8_t block[1008];
    memset(block, 0xAA, sizeof block);
    ASSERT_EQ(platform::read_with_lapic_registers(platform::lapic_page, block, sizeof block, read), 1008);
    auto reg = [&block](size_t offset) {
        uint32_t v;
        memcpy(&v, block + offset, sizeof v);
        return v;
    };
    EXPECT_EQ(reg(0x020), 0x01000000u);
    EXPECT_EQ(reg(0x030), 0x00050014u);
    EXPECT_EQ(reg(0x0F0), 0x000001FFu);
    EXPECT_EQ(reg(0x110), 0x00020000u);
    EXPECT_EQ(reg(0x3E0), 0x0000000Bu);
    EXPECT_EQ(reg(0x0B0), 0u);  // write-only: never read
    EXPECT_EQ(reg(0x024), 0u);
    for (uint32_t offset : memory.lapic_reads) EXPECT_TRUE(platform::lapic_register_readable(offset)) << offset;
    EXPECT_EQ(std::count(memory.lapic_reads.begin(), memory.lapic_reads.end(), 0x0B0u), 0);
    EXPECT_EQ(memory.lapic_reads.size(), 43u);  // 19 single registers and the 24 words of ISR, TMR and IRR
}

TEST(LinuxApic, ReadsThatMeetThePageEdges) {
    struct Case {
        const char *what;
        uint32_t address;
        size_t count;
        bool page_fails;
        long result;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"into the ID register", 0xFEE0001E, 6, false, 6, {0, 0, 0x78, 0x56, 0x34, 0x12}},
        {"inside one register", 0xFEE00031, 2, false, 2, {0x00, 0x05}},
        {"from below the page", 0xFEDFFFFE, 4, false, 4, {0xfe, 0xff, 0, 0}},
        {"past the page", 0xFEE00FFE, 4, false, 4, {0, 0, 0x00, 0x01}},
        {"page refused", 0xFEE00020, 4, true, -1, {}},
        // The offsets before the first register hold nothing to read: a
        // page the device refuses is not read at all, not read as zeros.
        {"page refused from its start", 0xFEE00000, 0x1000, true, -1, {}},
        {"page refused after memory below", 0xFEDFFFFC, 40, true, 4, {0xfc, 0xfd, 0xfe, 0xff}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeMemory memory;
        memory.lapic = {{0x020, 0x12345678}, {0x030, 0x00050014}};
        memory.page_fails = c.page_fails;
        platform::PhysRead read = [&memory](uint64_t a, void *b, size_t n) { return memory(a, b, n); };
        std::vector<uint8_t> buffer(c.count, 0xAA);
        long n = platform::read_with_lapic_registers(c.address, buffer.data(), c.count, read);
        ASSERT_EQ(n, c.result);
        ASSERT_LE(c.bytes.size(), buffer.size());
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(c.bytes.size())), c.bytes);
    }
}

TEST(LinuxApic, PageTouched) {
    EXPECT_FALSE(platform::touches_lapic_page(0xFEDFFFFF, 1));
    EXPECT_TRUE(platform::touches_lapic_page(0xFEDFFFFF, 2));
    EXPECT_TRUE(platform::touches_lapic_page(0xFEE00FFF, 1));
    EXPECT_FALSE(platform::touches_lapic_page(0xFEE01000, 4));
    EXPECT_FALSE(platform::touches_lapic_page(0xF0000, 0x10000));
}

// A plain file standing for memory (a machine image's dev/mem) holds no
// device: the page is read from it byte for byte.
TEST(LinuxApic, FileStandingForMemoryReadAsItIs) {
    tavotest::MachineImage image;
    const uint8_t eoi[4] = {0x11, 0x22, 0x33, 0x44};
    image.write_mem(platform::lapic_page + 0x0B4, eoi);
    image.write_mem(platform::lapic_page + 1004, eoi);
    int fd = ::open((image / "dev/mem").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint8_t block[1008] = {};
    EXPECT_EQ(platform::host_doors.read_phys(fd, platform::lapic_page, block, sizeof block), 1008);
    EXPECT_EQ(memcmp(block + 0x0B4, eoi, sizeof eoi), 0);
    ::close(fd);
}

// A processor outside the set the process was started with (a cpuset's,
// or taskset's) cannot be bound, online or not. Run in a child, which
// narrows its own processors first.
TEST(LinuxProcessors, ProcessorsTheProcessMayNotUseCannotBeBound) {
    ASSERT_EQ(platform::try_select_backend(""), "");
    std::vector<int> allowed = allowed_cpus();
    if (allowed.size() < 2) GTEST_SKIP() << "one processor only";
    tavotest::TempDir root;
    tavotest::linux_pc::write_online_cpus(root, std::to_string(allowed[0]) + "," + std::to_string(allowed[1]) + "\n");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(allowed[1], &only);
        if (sched_setaffinity(0, sizeof only, &only) != 0) _exit(10);
        platform::forget_starting_affinity_for_tests();
        platform::set_linux_roots_for_tests({root / "sys", root / "proc"});
        errno = 0;
        if (lock_cpu(0) != -1 || errno != EINVAL) _exit(11);
        if (sched_getcpu() != allowed[1]) _exit(12);
        if (lock_cpu(1) != 0 || sched_getcpu() != allowed[1]) _exit(13);
        unlock_cpu();
        if (allowed_cpus() != std::vector<int>{allowed[1]}) _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
