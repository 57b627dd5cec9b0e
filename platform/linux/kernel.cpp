// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/kernel.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/linux/kernel_text.h"
#include "platform/processors.h"

namespace platform {
namespace {

// Answers questions about the live Linux kernel from small text files below the configured roots,
// and splits physical memory reads so that the local APIC page is read one register at a time. The
// online processor list is parsed at first use and cached beside the roots, so replacing the roots
// also drops that cache. The list parser works on a view from which each number is cut off once
// taken. The APIC reader reaches memory only through the callback it is given.
LinuxRoots roots;

// The online list, read once for the run: every binding asks for it.
struct OnlineList {
    bool read = false;
    std::optional<std::vector<int>> cpus;
};
OnlineList online;

// No machine has this many processors; a bigger number is no processor list.
constexpr uint64_t max_cpu_number = 1 << 20;

// The cap keeps the number well inside a long, so the range arithmetic in parse_cpu_list cannot
// overflow. A failure leaves text where it was.
std::optional<long> take_number(std::string_view &text) {
    std::optional<uint64_t> number = take_decimal(text, max_cpu_number);
    if (!number) return std::nullopt;
    return static_cast<long>(*number);
}

}  // namespace

const LinuxRoots &linux_roots() { return roots; }

void set_linux_roots_for_tests(LinuxRoots given) {
    roots = std::move(given);
    // The cached list belongs to the old roots. References that online_cpus() gave out earlier see
    // the same object and so see it emptied too.
    online = {};
}

std::optional<std::vector<int>> parse_cpu_list(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    std::vector<int> cpus;
    while (!text.empty()) {
        std::optional<long> first = take_number(text);
        if (!first) return std::nullopt;
        long last = *first;
        if (!text.empty() && text[0] == '-') {
            text.remove_prefix(1);
            std::optional<long> end = take_number(text);
            // A dash needs a number after it and a range may not run backwards: "3-2" is refused,
            // while "3-3" is one processor.
            if (!end || *end < *first) return std::nullopt;
            last = *end;
        }
        // Ascending and without repeats, as the kernel writes it, and no
        // more processors than a machine may have.
        if (!cpus.empty() && *first <= cpus.back()) return std::nullopt;
        // Checked before the range is appended, so an overlong range is refused without growing
        // the vector.
        if (last - *first + 1 > max_processors - static_cast<long>(cpus.size())) return std::nullopt;
        for (long cpu = *first; cpu <= last; ++cpu) cpus.push_back(static_cast<int>(cpu));
        if (text.empty()) break;
        // A comma must have something after it, so "0," is refused and not read as a list of one.
        if (text[0] != ',' || text.size() == 1) return std::nullopt;
        text.remove_prefix(1);
    }
    if (cpus.empty()) return std::nullopt;
    return cpus;
}

const std::optional<std::vector<int>> &online_cpus() {
    if (!online.read) {
        // Set before the read, so that a failure is remembered as well: a missing or malformed
        // file is not opened again until the roots are replaced.
        online.read = true;
        KernelText text = read_kernel_text(roots.sys + "/devices/system/cpu/online", kernel_file_limit);
        if (text.ok()) online.cpus = parse_cpu_list(text.text);
    }
    return online.cpus;
}

bool version_names_smp(std::string_view version) { return has_word(version, "SMP", " \t\n"); }

int running_kernel_symbol(const char *name, uint64_t *value) {
    if (!name || strcmp(name, "mpswp") != 0) return -1;
    KernelText version = read_kernel_text(roots.proc + "/sys/kernel/version", kernel_file_limit);
    // *value is written only on success; each -1 leaves it as it was.
    if (!version.ok() || !version_names_smp(version.text)) return -1;
    *value = running_kernel_mpswp;
    return 0;
}

}  // namespace platform

namespace platform {

bool touches_lapic_page(uint32_t address, size_t count) {
    // The sum is made in 64 bits, as it could wrap in 32 near the top of the address space. A read
    // that ends exactly at lapic_page does not touch the page.
    return address < lapic_page_end && static_cast<uint64_t>(address) + count > lapic_page;
}

bool lapic_register_readable(uint32_t offset) {
    if (offset % 16 != 0) return false;
    switch (offset) {
    case 0x020: case 0x030: case 0x080: case 0x090: case 0x0A0: case 0x0C0: case 0x0D0: case 0x0E0:
    case 0x0F0: case 0x280: case 0x300: case 0x310: case 0x320: case 0x350: case 0x360: case 0x370:
    case 0x380: case 0x390: case 0x3E0:
        return true;
    default:
        return offset >= 0x100 && offset <= 0x270;  // the in-service, trigger mode and request registers
    }
}

long read_with_lapic_registers(uint32_t address, void *buffer, size_t count, const PhysRead &read) {
    auto *out = static_cast<uint8_t *>(buffer);
    const uint64_t end = static_cast<uint64_t>(address) + count;
    size_t done = 0;
    if (address < lapic_page) {
        size_t before = static_cast<size_t>(std::min<uint64_t>(end, lapic_page) - address);
        long n = read(address, out, before);
        // Going on after a short read would leave a gap in the buffer, so the result is passed
        // back as it is.
        if (n < 0 || static_cast<size_t>(n) < before) return n;
        done = before;
    }
    const uint64_t inside_end = std::min<uint64_t>(end, lapic_page_end);
    // The offsets without a register read as 0 only once the device has
    // answered a register: a page it refuses is not read at all.
    const size_t before_page = done;
    bool answered = false;
    for (uint64_t at = address + done; at < inside_end;) {
        // Rounding down keeps the device read aligned when the caller's start is not: a start 2
        // bytes into a register gives skip 2 and takes at most the 2 bytes left.
        const uint64_t word_address = at & ~uint64_t{3};
        uint8_t word[4] = {};
        if (lapic_register_readable(static_cast<uint32_t>(word_address - lapic_page))) {
            long n = read(word_address, word, sizeof word);
            if (n != static_cast<long>(sizeof word)) {
                // Zeros filled in for unreadable offsets count only after a register has answered.
                // Before that the result falls back to the bytes read below the page, or without
                // any to -1 for an error and 0 for a short read.
                size_t read_so_far = answered ? done : before_page;
                return read_so_far ? static_cast<long>(read_so_far) : n < 0 ? -1 : 0;
            }
            answered = true;
        }
        size_t skip = static_cast<size_t>(at - word_address);
        size_t take = static_cast<size_t>(std::min<uint64_t>(sizeof word - skip, inside_end - at));
        memcpy(out + done, word + skip, take);
        done += take;
        at += take;
    }
    if (end > lapic_page_end) {
        long n = read(lapic_page_end, out + done, static_cast<size_t>(end - lapic_page_end));
        // A failure above the page only leaves the count lower, so the bytes already copied are
        // still reported.
        if (n > 0) done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

}  // namespace platform
