// SPDX-License-Identifier: GPL-2.0-or-later
// The memory counts of a Linux machine, from its /proc/meminfo and the
// firmware's memory map in /sys/firmware/memmap: the same figures with few
// descriptors to spare, and where a source cannot be read, no figure made
// of others in its place, but a debug line that says so.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "support/image.h"
#include "support/linux_sysfs.h"

using namespace tavotest;

namespace {

// What a PC with 24 GiB showed: the map of its firmware and the kernel's counts.
struct MapEntry {
    const char *start, *end, *type;
};
constexpr MapEntry memmap[] = {
    {"0x0", "0x9fbff", "System RAM"},
    {"0x9fc00", "0xfffff", "Reserved"},
    {"0x100000", "0xbfffffff", "System RAM"},
    {"0xeec00000", "0xfebfffff", "Reserved"},
    {"0x100000000", "0x63fffffff", "System RAM"},
};
const char meminfo[] =
    "MemTotal:       24680696 kB\nMemFree:        14103980 kB\nMemAvailable:   21862788 kB\n"
    "Buffers:          176876 kB\nCached:          6420012 kB\n";

void write_memory_files(const TempDir &root) {
    root.write_file("proc/meminfo", meminfo);
    for (size_t i = 0; i < std::size(memmap); ++i) {
        std::string entry = "sys/firmware/memmap/" + std::to_string(i) + "/";
        root.write_file(entry + "start", std::string(memmap[i].start) + "\n");
        root.write_file(entry + "end", std::string(memmap[i].end) + "\n");
        root.write_file(entry + "type", std::string(memmap[i].type) + "\n");
    }
}

std::string body(const std::string &out) { return report_body(out, "memory"); }

std::string lines(const char *total, const char *dedicated) {
    return std::string("    Total Memory:\t ") + total + "\n    Usable Memory:\t 24102.2 Mb\n" +
           "    General Memory:\t 21350.4 Mb\n    Dedicated Memory:\t " + dedicated + "\n";
}

// A tree's figures with -X and the debug lines that say why any is
// unknown, which a run without -X keeps to itself.
struct FiguresCase {
    const char *name;
    const TempDir &root;
    std::string out, err;
};

void expect_figures(const FiguresCase &c) {
    SCOPED_TRACE(c.name);
    RunResult r = linux_pc::run_with_roots(c.root, "kip", {"-X", "ram"});
    EXPECT_EQ(body(r.out), c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
    r = linux_pc::run_with_roots(c.root, "kip", {"ram"});
    EXPECT_EQ(r.err, "") << "said only with -X";
}

// A child with only so many descriptors, as under "ulimit -n", none but its
// standard streams open.
std::function<void()> descriptor_limit(rlim_t count) {
    return [count] {
        close_range(3, ~0U, 0);
        struct rlimit limit = {count, count};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    };
}

TEST(LinuxMemory, TheSameFiguresWithFewDescriptors) {
    if (sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "the figures are those of 4 KiB pages";
    TempDir root;
    write_memory_files(root);
    const std::string expected = lines("24575.6 Mb", "473.38 Mb");
    // Standard input, output and error, and room for one or two more.
    for (rlim_t limit : {rlim_t{0}, rlim_t{5}, rlim_t{4}}) {
        SCOPED_TRACE(limit ? std::to_string(limit) : "no limit");
        RunResult r =
            linux_pc::run_with_roots(root, "kip", {"-X", "ram"}, {}, limit ? descriptor_limit(limit) : nullptr);
        EXPECT_EQ(body(r.out), expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // So is a capture under the limit, and its replay.
    TempDir out;
    std::string copy = out / "pc42";
    RunResult captured = linux_pc::run_with_roots(root, "tavo-capture", {copy}, {}, descriptor_limit(5));
    ASSERT_EQ(captured.status, 0) << captured.err;
    RunResult replayed = run({.program = "kip", .args = {"-X", "ram"}, .env = {{"TAVOROOT", copy}}});
    EXPECT_EQ(body(replayed.out), expected);
    EXPECT_EQ(replayed.err, "");
}

// An entry of the map that cannot be read leaves the RAM the firmware
// reports unknown (and with it what the kernel keeps for itself), rather
// than the kernel's own total standing in for it; -X says why. A machine
// without the map at all has the kernel's total, as documented.
TEST(LinuxMemory, ASourceThatCannotBeReadIsSaid) {
    if (sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "the figures are those of 4 KiB pages";
    TempDir unreadable, without_map, without_meminfo;
    write_memory_files(unreadable);
    std::filesystem::remove(unreadable / "sys/firmware/memmap/2/type");
    unreadable.make_dir("sys/firmware/memmap/2/type");
    without_map.write_file("proc/meminfo", meminfo);
    write_memory_files(without_meminfo);
    std::filesystem::remove(without_meminfo / "proc/meminfo");
    without_meminfo.make_dir("proc/meminfo");
    const FiguresCase cases[] = {
        {"an entry unreadable", unreadable, lines("unknown", "unknown"),
         "\nDEBUG: Cannot read /sys/firmware/memmap/2/type: Is a directory\n"},
        {"no map", without_map, lines("24102.2 Mb", "     0 b"), ""},
        {"the kernel's counts unreadable", without_meminfo,
         "    Total Memory:\t 24575.6 Mb\n    Usable Memory:\t unknown\n    General Memory:\t unknown\n"
         "    Dedicated Memory:\t unknown\n",
         "\nDEBUG: Cannot read /proc/meminfo: Is a directory\n"},
    };
    for (const FiguresCase &c : cases) expect_figures(c);
}

// Counts that 64 bits cannot hold in bytes (a MemTotal of 2^54 kB, a
// firmware map whose System RAM adds up to 2^64 bytes or more) are no
// counts: the figures made of them are unknown, not what wrapped around.
TEST(LinuxMemory, CountsBeyondSixtyFourBitsAreUnknown) {
    if (sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "the figures are those of 4 KiB pages";
    TempDir huge_meminfo, huge_map, whole_space;
    write_memory_files(huge_meminfo);
    huge_meminfo.write_file("proc/meminfo", "MemTotal:       18014398509481984 kB\nMemAvailable:   21862788 kB\n");
    write_memory_files(huge_map);
    huge_map.write_file("sys/firmware/memmap/5/start", "0x100000000\n");
    huge_map.write_file("sys/firmware/memmap/5/end", "0xffffffffffffffff\n");
    huge_map.write_file("sys/firmware/memmap/5/type", "System RAM\n");
    write_memory_files(whole_space);
    whole_space.write_file("sys/firmware/memmap/0/end", "0xffffffffffffffff\n");
    const std::string unknown_map = "\nDEBUG: Cannot count /sys/firmware/memmap: its System RAM is more than 64 bits hold\n";
    const FiguresCase cases[] = {
        {"MemTotal", huge_meminfo,
         "    Total Memory:\t 24575.6 Mb\n    Usable Memory:\t unknown\n    General Memory:\t 21350.4 Mb\n"
         "    Dedicated Memory:\t unknown\n",
         ""},
        {"the map's sum", huge_map, lines("unknown", "unknown"), unknown_map},
        {"one range of the whole space", whole_space, lines("unknown", "unknown"), unknown_map},
    };
    for (const FiguresCase &c : cases) expect_figures(c);
}

}  // namespace
