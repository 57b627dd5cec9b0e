// SPDX-License-Identifier: GPL-2.0-or-later
// The memory report from the image's memory counts.
#include <gtest/gtest.h>

#include "support/image.h"

using namespace tavotest;

namespace {

// Runs the memory report on images whose machine record gives the page size and the page counts,
// and compares the printed sizes. Each size is its count times the page size, shown in Mb or in
// plain bytes; a count or page size that is missing, a count of -1, or a product too large to hold
// prints as unknown. A test with an image sets the record, saves it and then runs the program, so
// a changed record must be saved again before the next run. One test uses no image and reads the
// live machine instead.
TEST(RamReport, SizesFromPageCounts) {
    MachineImage image;
    // 24 GiB total, as 4096-byte pages: beyond what 32 bits can count.
    image.machine = {{"hostname", "box"},
                     {"time", 930000000},
                     {"memory",
                      {{"pagesize", 4096}, {"total", 6291456}, {"usable", "0x5c0000"}, {"general", 256}, {"dedicated", 0}}}};
    image.save();
    for (const char *name : {"ram", "mem", "memory", "RAM"}) {
        RunResult r = run({.program = "kip", .args = {name}, .image = &image});
        // A count may also be a hex string: 0x5c0000 is 6029312 pages, and times 4096 bytes that
        // is 23552 Mb.
        EXPECT_EQ(r.out, header("memory", "box", 930000000) +
                             "    Total Memory:\t  24576 Mb\n"
                             "    Usable Memory:\t  23552 Mb\n"
                             "    General Memory:\t      1 Mb\n"
                             "    Dedicated Memory:\t      0 b\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(RamReport, UnknownCountsAreNotSizes) {
    MachineImage image;
    // 512 pages of 4096 bytes make 2 Mb. The -1 and the two absent counts must read as unknown,
    // unlike a real count of 0, which prints as 0 b.
    image.machine = {{"hostname", "box"}, {"time", 0}, {"memory", {{"pagesize", 4096}, {"total", 512}, {"usable", -1}}}};
    image.save();
    RunResult r = run({.program = "tavo", .args = {"-r", "ram"}, .image = &image});
    EXPECT_EQ(r.out, header("memory", "box", 0) +
                         "    Total Memory:\t      2 Mb\n"
                         "    Usable Memory:\t unknown\n"
                         "    General Memory:\t unknown\n"
                         "    Dedicated Memory:\t unknown\n");
    // Without a page size nothing is known.
    image.machine = {{"hostname", "box"}, {"time", 0}, {"memory", {{"total", 512}}}};
    image.save();
    r = run({.program = "tavo", .args = {"-r", "ram"}, .image = &image});
    EXPECT_EQ(r.out, header("memory", "box", 0) +
                         "    Total Memory:\t unknown\n"
                         "    Usable Memory:\t unknown\n"
                         "    General Memory:\t unknown\n"
                         "    Dedicated Memory:\t unknown\n");
}

TEST(RamReport, HeaderWithoutHostName) {
    MachineImage image;
    // With a page size of 1 the total stays at 1023 bytes, one short of 1024, so it keeps the
    // plain b unit. The time is 365 days after the epoch, and a null host name drops the host from
    // the header.
    image.machine = {{"hostname", nullptr}, {"time", 86400 * 365}, {"memory", {{"pagesize", 1}, {"total", 1023}}}};
    image.save();
    RunResult r = run({.program = "kip", .args = {"ram"}, .image = &image});
    EXPECT_TRUE(r.out.starts_with("\nReport about memory on Fri Jan  1 00:00:00 1971\n\n    Total Memory:\t   1023 b\n"))
        << r.out;
}

TEST(RamReport, LiveMachineShowsFourSizes) {
    RunResult r = run({.program = "kip", .args = {"ram"}});
    EXPECT_EQ(r.status, 0);
    for (const char *label : {"    Total Memory:\t ", "    Usable Memory:\t ", "    General Memory:\t ", "    Dedicated Memory:\t "})
        EXPECT_NE(r.out.find(label), std::string::npos) << r.out;
    // The host's own numbers cannot be predicted, so it is enough that every size is known and at
    // least one reaches megabytes.
    EXPECT_EQ(r.out.find("unknown"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Mb\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

TEST(RamReport, SizesBeyondSixtyFourBitsAreUnknown) {
    MachineImage image;
    // 2^52 pages of 2^12 bytes make 2^64, one more than 64 bits can hold; a wrapped product would
    // print as 0 b.
    image.machine = {{"hostname", "box"}, {"time", 0}, {"memory", {{"pagesize", 4096}, {"total", "0x10000000000000"}}}};
    image.save();
    RunResult r = run({.program = "kip", .args = {"ram"}, .image = &image});
    EXPECT_NE(r.out.find("    Total Memory:\t unknown\n"), std::string::npos) << r.out;
}

}  // namespace
