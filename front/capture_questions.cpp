// SPDX-License-Identifier: GPL-2.0-or-later
#include "front/capture_questions.h"

#include <signal.h>
#include <ucontext.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/hardware.h"
#include "front/capture_output.h"
#include "platform/lapic_page.h"
#include "platform/platform.h"
#include "platform/pnp.h"
#include "reports/pnp_driver.h"

namespace capture {
namespace {

// The leaves of each CPUID range up to these, and the first megabyte of
// physical memory in pages.
constexpr uint32_t last_basic_leaf = 0xFF;
constexpr uint32_t extended_base = 0x80000000;
constexpr uint32_t last_extended_leaf = 0x800000FF;
constexpr uint32_t low_memory_end = 0x100000;
constexpr size_t memory_page = 0x1000;
// A PnP BIOS numbers its nodes in a byte; a node holds at most as many
// tags as the ISA report reads, each at most a large tag and its header.
constexpr int max_pnp_nodes = 256;
constexpr int max_pnp_tags = 4096;
// 65538 bytes: three of header and the most a 16-bit length can give.
constexpr size_t max_pnp_tag = 3 + 0xFFFF;

// Bit 7 clear marks a small tag, whose type is in bits 6 to 3. 0x15 gives type 2 and counts; 0x82
// is a large tag and does not.
bool is_logical_device_tag(const std::vector<uint8_t> &tag) {
    return !tag.empty() && !(tag[0] & 0x80) && ((tag[0] >> 3) & 0x0F) == 0x2;
}

// The leaves of the basic and the extended range, on the processor the
// process runs on.
std::map<uint32_t, std::array<uint32_t, 4>> read_cpuid_ranges() {
    std::map<uint32_t, std::array<uint32_t, 4>> leaves;
    // Files all four registers under the leaf and returns the first, in which leaves 0 and
    // 0x80000000 give the last leaf of their range.
    auto ask = [&leaves](uint32_t leaf) {
        uint32_t regs[4] = {0, 0, 0, 0};
        platform::cpuid(leaf, regs);
        leaves[leaf] = {regs[0], regs[1], regs[2], regs[3]};
        return regs[0];
    };
    // The cap bounds the loop whatever the processor answers; an answer of 0x16 asks leaves 1 to
    // 0x16.
    uint32_t last = std::min(ask(0), last_basic_leaf);
    for (uint32_t leaf = 1; leaf <= last; ++leaf) ask(leaf);
    uint32_t last_extended = ask(extended_base);
    // An answer not above the base means there are no further extended leaves; the map then holds
    // just the base leaf of that range.
    if (last_extended > extended_base) {
        last_extended = std::min(last_extended, last_extended_leaf);
        for (uint32_t leaf = extended_base + 1; leaf <= last_extended; ++leaf) ask(leaf);
    }
    return leaves;
}

// The counter read faults where the platform forbids it: step over the
// two-byte instruction and remember.
volatile sig_atomic_t counter_faulted = 0;
// Filled by guarded_counter before the read, so that the handler can hand back a fault that is not
// the counter's.
struct sigaction previous_action;

void catch_counter_fault(int, siginfo_t *, void *context) {
    auto *uc = static_cast<ucontext_t *>(context);
    greg_t &ip = uc->uc_mcontext.gregs[REG_RIP];
    unsigned char code[2];
    memcpy(code, reinterpret_cast<const void *>(ip), sizeof code);
    // 0F 31 is the encoding of RDTSC. Without the step past it, returning from the handler would
    // run the same instruction again and fault without end.
    if (code[0] == 0x0F && code[1] == 0x31) {
        ip += 2;
        counter_faulted = 1;
        return;
    }
    sigaction(SIGSEGV, &previous_action, nullptr);  // not ours: faults again, unhandled
}

std::optional<uint64_t> guarded_counter() {
    struct sigaction action {};
    action.sa_sigaction = catch_counter_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous_action);
    uint32_t low = 0, high = 0;
    // Cleared for each read, or a fault in an earlier call would count against this one.
    counter_faulted = 0;
    platform::rdtsc(&low, &high);
    sigaction(SIGSEGV, &previous_action, nullptr);
    // After a fault low and high hold no counter value, so the flag decides and not the numbers.
    if (counter_faulted) return std::nullopt;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. high 1 and low 5
    // give 4294967301.
    return static_cast<uint64_t>(high) << 32 | low;
}

// A counter value and the clock time it belongs to; a rate comes from the difference between two
// of these.
struct CounterSample {
    uint64_t ticks = 0;
    uint64_t ns = 0;
};

// The counter between two clock reads, the narrowest of a few tries, taken
// at the middle of its bracket.
std::optional<CounterSample> counter_sample() {
    std::optional<CounterSample> best;
    uint64_t best_width = UINT64_MAX;
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint64_t before = platform::raw_clock_ns();
        std::optional<uint64_t> ticks = guarded_counter();
        uint64_t after = platform::raw_clock_ns();
        // One fault ends the tries and drops any sample already taken.
        if (!ticks) return std::nullopt;
        uint64_t width = after - before;
        if (width < best_width) {
            best_width = width;
            // A bracket from 1000 to 1100 ns is stamped 1050, so the time is wrong by at most 50
            // ns. The narrower the bracket, the smaller that error.
            best = CounterSample{*ticks, before + width / 2};
        }
    }
    return best;
}

}  // namespace

// Every processor's counter across one shared wait of a second.
std::optional<std::vector<uint64_t>> ask_counter_rates(int count, bool bound) {
    step("counter rate: %d processor%s across one shared wait of a second", count, count == 1 ? "" : "s");
    // Takes the processors in the same order in both rounds, so that one wait serves them all and
    // each is measured against its own earlier sample.
    auto sample_all = [count, bound]() {
        std::vector<std::optional<CounterSample>> samples;
        for (int cpu = 0; cpu < count; ++cpu) {
            if (bound) lock_cpu(cpu);
            samples.push_back(counter_sample());
            if (bound) unlock_cpu();
            // The empty sample stays as the last entry, which is how a fault shows to the code
            // below.
            if (!samples.back()) break;
        }
        return samples;
    };
    std::vector<std::optional<CounterSample>> start = sample_all();
    // Looking at the last entry is enough: sampling stops at the first empty one, so a filled last
    // entry means that all count samples are there.
    if (start.empty() || !start.back()) return std::nullopt;
    platform::sleep(1);
    std::vector<std::optional<CounterSample>> end = sample_all();
    std::vector<uint64_t> rates;
    for (int cpu = 0; cpu < count; ++cpu) {
        uint64_t rate = 0;
        // The second round may have stopped at a fault. Processors without an end sample get 0, so
        // the result still has one entry per processor.
        if (static_cast<size_t>(cpu) < end.size() && end[cpu]) {
            uint64_t ticks = end[cpu]->ticks - start[cpu]->ticks;
            uint64_t ns = end[cpu]->ns - start[cpu]->ns;
            // A counter that went backwards wraps to a huge unsigned difference and keeps rate 0.
            // The product needs 128 bits, as it passes 64 from about 18.4 billion ticks, and ns /
            // 2 rounds to the nearest: 3000000000 ticks in 1000100000 ns give 2999700030.
            if (ns > 0 && ticks < (uint64_t{1} << 63))
                rate = static_cast<uint64_t>((static_cast<unsigned __int128>(ticks) * 1000000000u + ns / 2) / ns);
        }
        rates.push_back(rate);
    }
    return rates;
}

void ask_machine_facts(platform::MachineModel &machine) {
    step("host name, clock, processor count and memory counts");
    char host[4096];
    // Set whether or not the call succeeds; a failure leaves hostname as it was.
    machine.hostname_given = true;
    // One byte is held back for the terminator, since a name that is cut off need not come with
    // one.
    if (platform::gethostname(host, sizeof host - 1) == 0) {
        host[sizeof host - 1] = '\0';
        machine.hostname = std::string(host);
    }
    machine.time = static_cast<long long>(platform::time());
    machine.num_cpu = platform::num_cpu();
    // -1 means no answer and becomes nullopt, which keeps it apart from a count of 0.
    auto known = [](long value) { return value == -1 ? std::nullopt : std::optional<long>(value); };
    machine.memory.pagesize = known(platform::page_size());
    machine.memory.total = known(platform::memory_pages(platform::MemQuery::total));
    machine.memory.usable = known(platform::memory_pages(platform::MemQuery::usable));
    machine.memory.general = known(platform::memory_pages(platform::MemQuery::general));
    machine.memory.dedicated = known(platform::memory_pages(platform::MemQuery::dedicated));
}

// Binds to the processors from 0 upward and stops at the first that refuses, so bound is also the
// number of the first processor not asked.
Processors ask_processors(long count) {
    Processors asked;
    step("processors: CPUID leaves and local APIC page of each of %ld", count);
    // A failed open is not said here and only skips the APIC pages; ask_low_memory opens the same
    // device and names the error.
    bool memory_open = open_mem() == 0;
    for (long cpu = 0; cpu < count; ++cpu) {
        if (lock_cpu(static_cast<int>(cpu)) != 0) {
            not_captured("processors", std::to_string(cpu) + " and above", errno);
            break;
        }
        // The returned map is dropped, as the recording keeps the answers while the process is
        // bound to this processor.
        read_cpuid_ranges();
        if (memory_open) {
            // Only what the device answered is recorded; a page it refuses,
            // whole or from a register on, is said once.
            uint8_t page[platform::lapic_page_size];
            // A short read may leave errno alone, so it is cleared first; if it is still 0
            // afterwards, the error is said as EIO.
            errno = 0;
            long n = read_mem(platform::lapic_page, page, sizeof page);
            int error = errno ? errno : EIO;
            if (n < 0) {
                not_captured("local APIC page", "/dev/mem", error);
            } else if (n > 0 && static_cast<size_t>(n) < sizeof page) {
                // After n bytes the refused part starts at the page's address plus n and runs to
                // its last byte, hence the end less 1.
                char range[40];
                snprintf(range, sizeof range, " at 0x%08lx-0x%08x", platform::lapic_page + static_cast<unsigned long>(n),
                         platform::lapic_page_end - 1);
                not_captured("local APIC page", "/dev/mem", error, range);
            }
        }
        unlock_cpu();
        ++asked.bound;
    }
    // With no processor bound there is none to file the answers under, so they go back to the
    // caller.
    if (asked.bound == 0) asked.unbound_leaves = read_cpuid_ranges();
    return asked;
}

// Reads page by page for the recording and keeps nothing itself; neighbouring pages that fail with
// the same errno share one message.
void ask_low_memory() {
    step("physical memory: the first MiB");
    if (int error = open_mem()) {
        not_captured("physical memory", "/dev/mem", error);
        return;
    }
    // Pages that cannot be read are said as runs: "/dev/mem at 0xa0000-0xbffff".
    uint32_t failed_from = 0;
    // The errno of the run of failed pages now open; 0 means that none is open.
    int failure = 0;
    auto say_failed_run = [&](uint32_t end) {
        if (!failure) return;
        char range[64];
        snprintf(range, sizeof range, "/dev/mem at 0x%05x-0x%05x", failed_from, end - 1);
        not_captured("physical memory", range, failure);
        failure = 0;
    };
    uint8_t page[memory_page];
    uint32_t address = 0;
    for (; address < low_memory_end; address += memory_page) {
        errno = 0;
        long n = read_mem(address, page, sizeof page);
        int error = n < 0 ? (errno ? errno : EIO) : 0;
        // A run ends where the error changes, to success or to another errno. Pages that fail from
        // 0xa0000 and read again at 0xc0000 are said when address reaches 0xc0000.
        if (error != failure) {
            say_failed_run(address);
            failed_from = address;
            failure = error;
        }
        if (n == 0) break;  // the end of physical memory
    }
    // A run that lasts to the end has no later page to close it; address is then 0x100000 and the
    // range ends at 0xfffff.
    say_failed_run(address);
}

std::optional<platform::PnpModel> ask_pnp() {
    step("Plug-and-Play driver: bus record, nodes, tags, registers, active flags");
    if (int error = open_PnP()) {
        // A machine without the driver is captured as one: the image has none.
        if (error != ENOENT) not_captured("Plug-and-Play driver", "/dev/pnp", error);
        return std::nullopt;
    }
    struct Tally {
        int asked = 0, io_errors = 0;
    };
    // Counted per command over all nodes, so that an EIO from one node does not pass for a command
    // the driver refuses.
    std::map<unsigned long, Tally> tally;
    auto ask = [&tally](unsigned long command, void *argument) {
        int result = platform::pnp_ioctl(pnpFd, command, argument);
        Tally &t = tally[command];
        ++t.asked;
        // errno is looked at only after a failure, as a call that succeeds may leave an old value
        // in it.
        if (result != 0 && errno == EIO) ++t.io_errors;
        return result == 0;
    };
    platform::PnpModel bus;
    pnp::BusRecord record{};
    if (ask(pnp::PNP_BUS_PRESENT, &record)) {
        bus.type = record.type;
        bus.node_size = record.node_size;
        bus.node_count = record.node_count;
    }
    std::vector<uint8_t> buffer(max_pnp_tag);
    // A driver that reports 300 nodes is asked for the first 256.
    uint32_t nodes = std::min<uint32_t>(bus.node_count, max_pnp_nodes);
    for (uint32_t number = 1; number <= nodes; ++number) {
        pnp::UnitRecord unit{};
        // Only the node number changes from one search to the next. The requests below copy the
        // key as the search left it, so the search must come first.
        memset(unit.key.vendor_id, 0xff, sizeof unit.key.vendor_id);
        unit.key.serial = 0xffffffff;
        unit.key.unit = -1;
        unit.key.node = static_cast<int32_t>(number);
        if (!ask(pnp::PNP_FIND_UNIT, &unit)) break;
        platform::PnpNodeModel node;
        memcpy(node.id.data(), unit.key.vendor_id, 4);
        node.serial = unit.key.serial;
        node.unit = unit.key.unit;
        node.size = unit.node_size;
        node.resources = unit.resources;
        node.devices = unit.devices;
        size_t logical_devices = 0;
        for (int index = 0; index < max_pnp_tags; ++index) {
            pnp::TagRequest request{};
            request.key = unit.key;
            request.tag_index = index;
            request.length = static_cast<uint32_t>(buffer.size());
            request.buffer = buffer.data();
            // The number of tags is not known beforehand: the first index refused ends the list.
            if (!ask(pnp::PNP_READ_TAG, &request)) break;
            // The length comes back in the request and is held to the buffer's size, so that the
            // copy cannot run past its end.
            size_t length = std::min<size_t>(request.length, buffer.size());
            node.tags.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(length));
            logical_devices += is_logical_device_tag(node.tags.back());
        }
        // Takes the larger of the driver's count and the tags found, so that a low count on one
        // side hides no device. 256 is the most that the one-byte device number can tell apart.
        size_t devices = std::min<size_t>(std::max<size_t>(node.devices, logical_devices), 256);
        for (size_t device = 0; device < devices; ++device) {
            uint8_t regs[0xC0] = {};
            pnp::RegsRequest request{};
            request.key = unit.key;
            request.device = static_cast<uint8_t>(device);
            request.first = 0x40;
            request.count = 0xC0;
            request.buffer = regs;
            if (ask(pnp::PNP_READ_REGS, &request)) {
                // Indexed by register number: the 0xC0 bytes read go in at 0x40 and fill it to
                // 0xFF, while the 64 below stay zero.
                std::array<uint8_t, 256> block{};
                memcpy(block.data() + 0x40, regs, sizeof regs);
                node.registers.emplace_back(block);
            } else {
                // An empty entry holds the place, so that the index stays the device number;
                // active is filled the same way.
                node.registers.emplace_back(std::nullopt);
            }
            pnp::ActiveRequest active{};
            active.key = unit.key;
            active.device = static_cast<uint8_t>(device);
            if (ask(pnp::PNP_READ_ACTIVE, &active))
                node.active.emplace_back(active.active != 0);
            else
                node.active.emplace_back(std::nullopt);
        }
        bus.nodes.push_back(std::move(node));
    }
    // A command that failed with EIO every time it was asked is one the
    // driver refuses.
    for (const auto &[command, t] : tally)
        if (t.asked > 0 && t.io_errors == t.asked) bus.failing.push_back(command);
    // The map is walked in order, so failing lists its commands ascending; one success or one
    // other error keeps a command out.
    return bus;
}

}  // namespace capture
