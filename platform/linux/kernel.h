// SPDX-License-Identifier: GPL-2.0-or-later
// What the running Linux kernel says of itself, for the live machine's doors:
// its processors, whether it is a multiprocessor kernel, and where its file
// systems are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lapic_page.h"

namespace platform {

// The mount points of the kernel's file systems: /sys, /proc and the device
// nodes' /dev on the live machine. Only tests move them (to fixture trees);
// no option or variable of the program does.
struct LinuxRoots {
    std::string sys = "/sys";
    std::string proc = "/proc";
    // Put before the other absolute paths the Linux answers read
    // (/etc/os-release, /usr/share/hwdata/pci.ids, ...): empty on the live
    // machine.
    std::string files;
    std::string dev = "/dev";
    // The moment the platform commands' answers give as now; unset, the
    // clock's.
    std::optional<time_t> now;
};
const LinuxRoots &linux_roots();
void set_linux_roots_for_tests(LinuxRoots roots);

// The live machine's doors keep the processors the process could use when
// it first bound itself; a test that narrows them makes them be asked anew.
void forget_starting_affinity_for_tests();

// The processors of a kernel processor list such as "0,2-3\n", ascending;
// nullopt when the text is no such list, names none, or names more than a
// machine may have (platform/processors.h).
std::optional<std::vector<int>> parse_cpu_list(std::string_view text);

// The online processors (sys/devices/system/cpu/online) in order: processor
// n of the reports is element n. nullopt when the kernel does not say. Read
// once for the run; moving the roots makes it be read anew.
const std::optional<std::vector<int>> &online_cpus();

// Whether a kernel version text (proc/sys/kernel/version, "#1 SMP
// PREEMPT_DYNAMIC ...") names a multiprocessor kernel: one of its words is SMP.
bool version_names_smp(std::string_view version);

// A kernel variable's address as the running kernel answers it where no
// kernel image can be read: "mpswp" exists exactly in a multiprocessor kernel
// (at an address with no readable memory behind it, since only its existence
// is ever asked), and no other variable exists (a 64-bit Linux kernel keeps
// no Plug-and-Play BIOS entry point). 0 and the address, or -1.
int running_kernel_symbol(const char *name, uint64_t *value);

// The address "mpswp" is given: a page at the top of the 32-bit space, where
// a 64-bit kernel keeps nothing.
inline constexpr uint64_t running_kernel_mpswp = 0xFFFFF000;

}  // namespace platform

namespace platform {

// The local APIC's registers answer only aligned 32-bit reads, while Linux
// copies a longer read of /dev/mem in wider pieces, which the APIC answers
// with zeros.
bool touches_lapic_page(uint32_t address, size_t count);

// Whether the register at this offset of the page may be read: the
// architecture's readable registers, on their 16-byte boundaries. Reserved
// offsets and the write-only end-of-interrupt register are not touched.
bool lapic_register_readable(uint32_t offset);

// A physical memory read (address, buffer, count) -> bytes read or -1.
using PhysRead = std::function<long(uint64_t, void *, size_t)>;

// Reads count bytes at address through read, the part inside the local APIC
// page as one aligned 4-byte read per readable register (the other offsets
// read as 0). The bytes read, up to the first short read, or -1 when nothing
// could be read.
long read_with_lapic_registers(uint32_t address, void *buffer, size_t count, const PhysRead &read);

}  // namespace platform
