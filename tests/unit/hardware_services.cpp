// SPDX-License-Identifier: GPL-2.0-or-later
// The hardware access and kernel symbol services, run in this process
// against machine images: memory readers and their remembered failures, the
// port accessors, processor binding, the symbol look-up and its readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/hardware.h"
#include "common/kernel_symbols.h"
#include "common/output.h"
#include "common/settings.h"
#include "platform/platform.h"
#include "support/cpu_image.h"
#include "support/image.h"
#include "support/kernel_image.h"

using tavotest::MachineImage;
using tavotest::write_kernel_image;

namespace {

// Selects the image for this process and gathers the diagnostic stream;
// the live machine and fresh service state come back afterwards.
class HardwareImage : public testing::Test {
protected:
    MachineImage image;

    // Fill the image first, then call this once per test. The file is saved before the backend is
    // selected by its path, and the remembered state is dropped so that no device failure or
    // symbol answer from earlier code carries over. The stream comes last, so diagnostics() sees
    // only what the test itself provokes.
    void use_image() {
        image.save();
        ASSERT_EQ(platform::try_select_backend(image.path().c_str()), "");
        reset_output_state();
        reset_hardware_state();
        reset_kernel_symbols_state();
        diag_ = open_memstream(&diag_buf_, &diag_len_);
        ASSERT_NE(diag_, nullptr);
        errorFd = diag_;
    }

    void TearDown() override {
        // The services go back to stderr before the stream closes, so a later message cannot reach
        // a closed FILE.
        errorFd = stderr;
        if (diag_) fclose(diag_);
        // The memory stream's buffer belongs to the caller and may be freed only after fclose. A
        // test that never called use_image() leaves it null, which free accepts.
        free(diag_buf_);
        platform::try_select_backend("");
        reset_output_state();
        reset_hardware_state();
        reset_kernel_symbols_state();
        debug = 0;
        KernelName = nullptr;
    }

    // What was written on the diagnostic stream since the last call.
    std::string diagnostics() {
        // The buffer pointer and length of a memory stream are brought up to date only by a flush
        // or a close.
        fflush(diag_);
        std::string all(diag_buf_, diag_len_);
        // Writing appends to the one buffer, so seen_ marks where the previous call stopped. An
        // empty result thus means that nothing new was reported, whatever came before.
        std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }

    std::string kernel_path(const char *name) const { return image / name; }

private:
    FILE *diag_ = nullptr;
    char *diag_buf_ = nullptr;
    size_t diag_len_ = 0;
    size_t seen_ = 0;
};

}  // namespace

TEST_F(HardwareImage, MemoryReadsTheAddressAndComesBackShortAtTheEnd) {
    image.set_mem_size(0x100000);
    // The sixteen characters fill the last bytes of memory, from 0xFFFF0 up to the end at
    // 0x100000.
    image.write_mem(0xFFFF0, std::string_view("0123456789abcdef"));
    use_image();

    char buf[16] = {};
    EXPECT_EQ(read_mem(0xFFFF4, buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), "456789ab");
    // The dots show which bytes a short read touches: from 0xFFFF8 only 8 of the 16 bytes exist,
    // so the second half of the buffer must keep them.
    std::memset(buf, '.', sizeof buf);
    EXPECT_EQ(read_mem(0xFFFF8, buf, 16), 8);
    EXPECT_EQ(std::string(buf, 16), "89abcdef........");
    // A read starting exactly at the end gives 0 like an ordinary end of file, not -1, and prints
    // no complaint.
    EXPECT_EQ(read_mem(0x100000, buf, 4), 0);
    EXPECT_EQ(diagnostics(), "");
}

TEST_F(HardwareImage, MissingMemoryDeviceIsReportedOnceAndRemembered) {
    use_image();
    char buf[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(read_mem(0, buf, 4), -1);
    EXPECT_EQ(diagnostics(), "ERROR: Unable to open memory: No such file or directory\n");
    // Creating it now changes nothing: the failure is remembered.
    image.set_mem_size(0x1000);
    // errno is cleared on each round, so ENOENT must be set again by the remembered failure.
    // read_cpu_mem shares that failure with read_mem, and neither repeats the message.
    for (int i = 0; i < 3; ++i) {
        errno = 0;
        EXPECT_EQ(read_mem(0, buf, 4), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(read_cpu_mem(0, 0, buf, 4), -1);
    }
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(diagnostics(), "");
}

TEST_F(HardwareImage, UnreadableMemoryDeviceIsReportedOnce) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    image.set_mem_size(0x1000);
    // The device exists but has no permission bits, so opening it fails with EACCES rather than
    // ENOENT. This must happen before the first read, which settles the outcome for the rest of
    // the test.
    std::filesystem::permissions(image / "dev/mem", std::filesystem::perms::none);
    use_image();
    char buf[4];
    EXPECT_EQ(read_mem(0, buf, 4), -1);
    EXPECT_EQ(read_mem(0, buf, 4), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(diagnostics(), "ERROR: Unable to open memory: Permission denied\n");
}

TEST_F(HardwareImage, KernelMemoryHasItsOwnDeviceAndComplaint) {
    // Only the physical memory device is created. Kernel memory fails on its own, with its own
    // message, and that failure must not spread to read_mem.
    image.set_mem_size(0x1000);
    use_image();
    char buf[4];
    EXPECT_EQ(read_kmem(0, buf, 4), -1);
    EXPECT_EQ(read_kmem(0, buf, 4), -1);
    EXPECT_EQ(diagnostics(), "ERROR: Unable to open kernel memory: No such file or directory\n");
    EXPECT_EQ(read_mem(0, buf, 4), 4);  // the other device is unaffected
    EXPECT_EQ(diagnostics(), "");
}

TEST_F(HardwareImage, PortAccessorsAlwaysFailAndLeaveTheBufferAlone) {
    image.set_mem_size(0x1000);
    image.set_kmem_size(0x1000);
    use_image();
    // Whatever errno an earlier call left behind must not change the result, so each accessor
    // starts from a success value and from several errors. It is set again before each call
    // because the previous one may have altered it.
    for (int before : {0, EIO, ENOENT, EACCES}) {
        for (unsigned port : {0x0u, 0x80u, 0x3E0u, 0xFFFFu}) {
            unsigned char byte = 0xA5;
            uint32_t dword = 0xDEADBEEF;
            errno = before;
            EXPECT_EQ(io_inb(port, &byte), -1) << "port " << port << " errno " << before;
            errno = before;
            EXPECT_EQ(io_ind(port, &dword), -1) << "port " << port << " errno " << before;
            errno = before;
            EXPECT_EQ(io_outb(port, 0x1234), -1) << "port " << port << " errno " << before;
            EXPECT_EQ(byte, 0xA5);
            EXPECT_EQ(dword, 0xDEADBEEFu);
        }
    }
    // The memory device is a character device, so the look-up says nothing.
    EXPECT_EQ(major_of_mem(), 1);
    EXPECT_EQ(diagnostics(), "");
}

TEST_F(HardwareImage, PortAccessWithoutMemoryDevicesSaysWhyOncePerPortDevice) {
    use_image();
    unsigned char byte = 0x5A;
    uint32_t dword = 0x01020304;
    EXPECT_EQ(io_inb(0x3E0, &byte), -1);
    EXPECT_EQ(diagnostics(), "ERROR: Unable to stat /dev/mem or /dev/kmem: No such file or directory\n");
    // The byte-wide device remembers its failure; the double-word one tries.
    EXPECT_EQ(io_outb(0x3E0, 7), -1);
    EXPECT_EQ(io_inb(0x3E1, &byte), -1);
    EXPECT_EQ(diagnostics(), "");
    EXPECT_EQ(io_ind(0xCF8, &dword), -1);
    EXPECT_EQ(diagnostics(), "ERROR: Unable to stat /dev/mem or /dev/kmem: No such file or directory\n");
    EXPECT_EQ(major_of_mem(), -1);  // a failed stat is not cached
    EXPECT_EQ(diagnostics(), "ERROR: Unable to stat /dev/mem or /dev/kmem: No such file or directory\n");
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(dword, 0x01020304u);
}

TEST_F(HardwareImage, MemoryOfOneProcessorReadWhileBoundToIt) {
    tavotest::CpuSpec first, second;
    first.vendor = "GenuineIntel";
    second.vendor = "AuthenticAMD";
    image.machine["cpus"] = tavotest::cpus_json({first, second});
    // The two processors hold different values at offset 0x20, so the value read tells which one
    // answered. In the local APIC's ID register the identifier is the top byte: 0x01000000 is
    // processor 1.
    image.machine["cpus"][0]["lapic"] = {{"0x20", 0x00000000}, {"0x30", "0x00040011"}};
    image.machine["cpus"][1]["lapic"] = {{"0x20", "0x01000000"}, {"0x30", "0x00040011"}};
    // Memory ends at 0x1000, far below 0xFEE00020, so these reads can be answered only from the
    // lapic values above.
    image.set_mem_size(0x1000);
    use_image();

    // CPUID leaf 0 returns the first four vendor letters in EBX, which is regs[1]. "Genu"
    // therefore means processor 0 and "Auth" processor 1, which makes the current binding visible.
    auto vendor_now = [] {
        uint32_t regs[4];
        platform::cpuid(0, regs);
        return std::string(reinterpret_cast<const char *>(&regs[1]), 4);
    };
    uint32_t id = 0xFFFFFFFF;
    EXPECT_EQ(read_cpu_mem(1, 0xFEE00020, &id, 4), 4);
    EXPECT_EQ(id, 0x01000000u);
    EXPECT_EQ(vendor_now(), "Genu");  // unbound again afterwards
    EXPECT_EQ(read_cpu_mem(0, 0xFEE00020, &id, 4), 4);
    EXPECT_EQ(id, 0u);

    // A processor that does not exist: nothing is read, the binding stays.
    ASSERT_EQ(lock_cpu(1), 0);
    EXPECT_EQ(vendor_now(), "Auth");
    id = 0xA5A5A5A5;
    EXPECT_EQ(read_cpu_mem(2, 0xFEE00020, &id, 4), -1);
    EXPECT_EQ(id, 0xA5A5A5A5u);
    EXPECT_EQ(vendor_now(), "Auth");
    unlock_cpu();
    EXPECT_EQ(vendor_now(), "Genu");
    EXPECT_EQ(lock_cpu(2), -1);
    EXPECT_EQ(diagnostics(), "");
}

TEST_F(HardwareImage, ProcessorCountPassesThePlatformAnswerThrough) {
    struct Case {
        const char *num_cpu;  // null: absent
        int cpus;             // entries of cpus; 0: absent
        int expected;
    };
    // A given num_cpu wins over the number of cpus entries, even when it is -1 or 0. Without it
    // the entries are counted, and with neither the answer is 1.
    const Case cases[] = {{nullptr, 0, 1}, {nullptr, 2, 2}, {"-1", 2, -1}, {"0", 1, 0}, {"8", 1, 8}};
    for (const Case &c : cases) {
        // Starting from an empty object keeps the keys of the previous case out of this one.
        image.machine = nlohmann::json::object();
        if (c.num_cpu) image.machine["num_cpu"] = std::atoi(c.num_cpu);
        if (c.cpus) image.machine["cpus"] = tavotest::cpus_json(std::vector<tavotest::CpuSpec>(size_t(c.cpus)));
        image.save();
        // The image is selected directly, not through use_image(), which would open a new
        // diagnostic stream for each case.
        ASSERT_EQ(platform::try_select_backend(image.path().c_str()), "");
        EXPECT_EQ(get_num_cpu(), c.expected) << (c.num_cpu ? c.num_cpu : "absent") << " with " << c.cpus;
    }
}

TEST_F(HardwareImage, SymbolLookUpInTheDefaultKernelWithDebugLines) {
    write_kernel_image(kernel_path("unix"), {{"mpswp", 0xC0123456}, {"PnP_BIOS_entry", 0x00C01000}});
    use_image();
    // Debug lines make each look-up visible, successful or not, so the expected text also counts
    // the look-ups.
    debug = 1;
    uint32_t address = 7;
    EXPECT_EQ(get_kaddr("mpswp", &address), 0);
    EXPECT_EQ(address, 0xC0123456u);
    EXPECT_STREQ(KernelName, "/unix");
    // Names must match in full: neither a longer name nor a mere prefix of mpswp is found, and a
    // failed look-up leaves the address as it was.
    EXPECT_EQ(get_kaddr("mpswp_not", &address), -1);
    EXPECT_EQ(get_kaddr("mps", &address), -1);
    EXPECT_EQ(address, 0xC0123456u);
    EXPECT_EQ(diagnostics(), "\nDEBUG: get_kaddr(mpswp) 0xc0123456\n"
                             "\nDEBUG: get_kaddr(mpswp_not) fail\n"
                             "\nDEBUG: get_kaddr(mps) fail\n");
    debug = 0;
    EXPECT_EQ(get_kaddr("mpswp", &address), 0);
    EXPECT_EQ(diagnostics(), "");
}

TEST_F(HardwareImage, NamedKernelIsUsedUnchangedAndAMissingOneFailsEveryLookUp) {
    // The two kernels give mpswp different addresses, so the result shows which file was read.
    write_kernel_image(kernel_path("unix"), {{"mpswp", 0xC0000001}});
    write_kernel_image(kernel_path("stand/unix.new"), {{"mpswp", 0xC0000002}});
    use_image();
    debug = 1;
    uint32_t address = 0;
    KernelName = "/stand/unix.new";
    EXPECT_EQ(get_kaddr("mpswp", &address), 0);
    EXPECT_EQ(address, 0xC0000002u);
    EXPECT_STREQ(KernelName, "/stand/unix.new");
    EXPECT_EQ(diagnostics(), "\nDEBUG: get_kaddr(mpswp) 0xc0000002\n");

    for (const char *name : {"/stand/missing", ""}) {
        // Failures are remembered, so each name needs fresh state. A missing named kernel must not
        // fall back to /unix, although that file exists and holds mpswp.
        reset_output_state();
        reset_hardware_state();
        reset_kernel_symbols_state();
        KernelName = name;
        EXPECT_EQ(get_kaddr("mpswp", &address), -1) << name;
        EXPECT_STREQ(KernelName, name);
        uint32_t value = 9;
        EXPECT_EQ(read_kvar_d("PnP_BIOS_entry", &value), -1);
        EXPECT_EQ(value, 9u);
        EXPECT_EQ(is_mp_kernel(), 0);
        // One line comes from each of the three calls, as read_kvar_d and is_mp_kernel both go
        // through get_kaddr. read_kvar_d adds no line of its own when the look-up fails.
        EXPECT_EQ(diagnostics(), "\nDEBUG: get_kaddr(mpswp) fail\n"
                                 "\nDEBUG: get_kaddr(PnP_BIOS_entry) fail\n"
                                 "\nDEBUG: get_kaddr(mpswp) fail\n")
            << name;
    }
}

TEST_F(HardwareImage, SixtyFourBitKernelValuesCountOnlyWhenTheyFitInThirtyTwoBits) {
    // The first value needs more than 32 bits and must be refused, not cut down to 0x81000000. The
    // second lies just inside the limit and is returned whole.
    write_kernel_image(kernel_path("unix"), {{"mpswp", 0xFFFFFFFF81000000ull}, {"PnP_BIOS_entry", 0xFFFFFFF0}}, true);
    use_image();
    uint32_t address = 0;
    EXPECT_EQ(get_kaddr("mpswp", &address), -1);
    EXPECT_EQ(get_kaddr("PnP_BIOS_entry", &address), 0);
    EXPECT_EQ(address, 0xFFFFFFF0u);
}

TEST_F(HardwareImage, KernelVariableReadFromKernelMemory) {
    write_kernel_image(kernel_path("unix"), {{"PnP_BIOS_entry", 0x00C01000}, {"at_the_end", 0x00C01FFE}});
    image.set_kmem_size(0x00C02000);
    // The bytes are stored lowest first, so 78 56 34 12 reads back as 0x12345678.
    image.write_kmem(0x00C01000, tavotest::bytes({0x78, 0x56, 0x34, 0x12}));
    use_image();
    debug = 1;
    uint32_t value = 0;
    EXPECT_EQ(read_kvar_d("PnP_BIOS_entry", &value), 0);
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(diagnostics(), "\nDEBUG: get_kaddr(PnP_BIOS_entry) 0x00c01000\n"
                             "\nDEBUG: read_kvar_d(PnP_BIOS_entry) 0x12345678\n");
    // Two bytes before the end of kernel memory: a short read is a failure.
    value = 5;
    EXPECT_EQ(read_kvar_d("at_the_end", &value), -1);
    EXPECT_EQ(value, 5u);
    char two[2];
    // The same address succeeds with a length of 2, because 0x00C01FFE plus 2 is exactly the end
    // of kernel memory at 0x00C02000.
    EXPECT_EQ(read_kvar("at_the_end", two, 2), 0);
    EXPECT_EQ(diagnostics(), "\nDEBUG: get_kaddr(at_the_end) 0x00c01ffe\n"
                             "\nDEBUG: get_kaddr(at_the_end) 0x00c01ffe\n");
}

TEST_F(HardwareImage, KernelVariableWithoutKernelMemoryFails) {
    write_kernel_image(kernel_path("unix"), {{"PnP_BIOS_entry", 0x00C01000}});
    use_image();
    uint32_t value = 3;
    // The symbol is found, but there is no device to read it from. Both calls fail, while the
    // complaint about the device appears once.
    EXPECT_EQ(read_kvar_d("PnP_BIOS_entry", &value), -1);
    EXPECT_EQ(read_kvar_d("PnP_BIOS_entry", &value), -1);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(diagnostics(), "ERROR: Unable to open kernel memory: No such file or directory\n");
}

TEST_F(HardwareImage, MultiprocessorKernelAnswerIsLookedUpOnce) {
    write_kernel_image(kernel_path("unix"), {{"mpswp", 0xC0100000}});
    use_image();
    debug = 1;
    EXPECT_EQ(is_mp_kernel(), 1);
    EXPECT_EQ(diagnostics(), "\nDEBUG: get_kaddr(mpswp) 0xc0100000\n");
    // With the kernel file gone a second look-up would fail, so the answer 1 and the silence show
    // that the first result was kept.
    std::filesystem::remove(kernel_path("unix"));
    EXPECT_EQ(is_mp_kernel(), 1);
    EXPECT_EQ(is_mp_kernel(), 1);
    EXPECT_EQ(diagnostics(), "");

    // A failed look-up is kept just the same.
    reset_output_state();
    reset_hardware_state();
    reset_kernel_symbols_state();
    EXPECT_EQ(is_mp_kernel(), 0);
    // The kernel is back with its symbol, yet the answer stays 0 until the state is reset. The
    // single debug line confirms that the file was searched once.
    write_kernel_image(kernel_path("unix"), {{"mpswp", 0xC0100000}});
    EXPECT_EQ(is_mp_kernel(), 0);
    EXPECT_EQ(diagnostics(), "\nDEBUG: get_kaddr(mpswp) fail\n");
}
