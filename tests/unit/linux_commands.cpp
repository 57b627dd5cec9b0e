// SPDX-License-Identifier: GPL-2.0-or-later
// The pieces of the platform commands a Linux machine answers itself: the
// command table and the pipeline stages, and the parsers and formatters of
// what sysfs and /proc hold, on the edges the fixture trees do not reach.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>

#include "platform/linux/configuration.h"
#include "platform/linux/kernel_text.h"
#include "platform/linux/pci_tool.h"
#include "platform/linux/platform_commands.h"
#include "platform/linux/processor_listing.h"
#include "support/image.h"
#include "support/special_files.h"

using namespace platform;

TEST(LinuxCommandTable, OnlyTheReportsExactLinesAreAnswered) {
    // The whole line is the key, byte for byte: the four tabs after each pipe belong to it, so the
    // pcilong line written with single spaces finds nothing below. Tidying the white space of one
    // of these literals changes which command is asked for.
    for (const char *line : {"psrinfo", "psrinfo -v",
                             "/bin/echo pcilong | \t\t\t\t/usr/sbin/vortab | \t\t\t\t/bin/sed 's/=/\t=\t/'",
                             "/bin/echo resdump | \t\t\t\t/usr/sbin/vortab | \t\t\t\tgrep DEVNUM", "/sbin/uname -f",
                             "/bin/echo lumket | /usr/sbin/crash | /bin/sed '1d;2d'"}) {
        const PlatformCommand *command = find_platform_command(line);
        // This must stop the test on null, because the next line reads through the pointer.
        ASSERT_NE(command, nullptr) << line;
        EXPECT_STREQ(command->line, line);
    }
    // Anything else is the shell's: near misses too.
    for (const char *line : {"psrinfo ", " psrinfo", "psrinfo -v -v", "/sbin/uname -a", "uname -f",
                             "/bin/echo pcilong | /usr/sbin/vortab | /bin/sed 's/=/\t=\t/'",
                             "/bin/echo resdump | \t\t\t\t/usr/sbin/vortab | \t\t\t\tgrep DEVNUM ", "", "true"})
        EXPECT_EQ(find_platform_command(line), nullptr) << line;
    // A null line gives no command, just as the empty line does.
    EXPECT_EQ(find_platform_command(nullptr), nullptr);
}

TEST(LinuxCommandStages, AsSedAndGrepWouldMakeThem) {
    // Only the first sign of a line is surrounded: Names=a=b keeps its second one bare, as
    // Vendor=8086 A=B does. Lines without a sign pass unchanged, and a last line without a newline
    // does not gain one.
    EXPECT_EQ(tab_around_first_equals("Names=a=b\nno sign\n\nVendor=8086 A=B [C]\nlast=x"),
              "Names\t=\ta=b\nno sign\n\nVendor\t=\t8086 A=B [C]\nlast\t=\tx");
    EXPECT_EQ(tab_around_first_equals(""), "");
    // The match is a case-sensitive substring, so xDEVNUMy stays and devnum=3 goes. Unlike the sed
    // stage, this one ends a last line that had no newline.
    EXPECT_EQ(lines_holding_devnum("x\nDEVNUM=1 A=2\nxDEVNUMy\ndevnum=3\nDEVNUM=4"),
              "DEVNUM=1 A=2\nxDEVNUMy\nDEVNUM=4\n");
    EXPECT_EQ(without_first_two_lines("one\ntwo\nthree\nfour"), "three\nfour");
    // With two lines or fewer nothing is left, whether or not the second line is there.
    EXPECT_EQ(without_first_two_lines("one\ntwo"), "");
    EXPECT_EQ(without_first_two_lines("one"), "");
}

TEST(LinuxKernelText, NumbersAreWholeAndBounded) {
    // The 0x prefix is optional and the newline that ends a sysfs attribute is accepted.
    EXPECT_EQ(parse_hex("0x1b36\n"), 0x1b36u);
    EXPECT_EQ(parse_hex("ffffffffffffffff"), UINT64_MAX);
    EXPECT_EQ(parse_hex("0x1ffffffffffffffff"), std::nullopt);  // seventeen digits
    // A prefix without digits, a sign, or anything after the number refuses the whole text; no
    // leading part of it is returned.
    for (const char *bad : {"", "0x", "1b36 x", "-1", "0xg"}) EXPECT_EQ(parse_hex(bad), std::nullopt) << bad;
    // Unlike the hex parser, this one takes a minus sign.
    EXPECT_EQ(parse_decimal(" -1\n"), -1);
    EXPECT_EQ(parse_decimal("999999999999999999"), 999999999999999999);
    // The last entry is a nine longer than the number accepted above and exceeds INT64_MAX, about
    // 9.22e18, so overflow gives no value instead of a wrapped one.
    for (const char *bad : {"", "-", "1.5", "1e3", "9999999999999999999"})
        EXPECT_EQ(parse_decimal(bad), std::nullopt) << bad;
    // Tab and DEL count as unprintable too, and each character is replaced one for one, so the
    // length stays.
    EXPECT_EQ(printable("a\x01\tb\x7f"), "a??b?");
    // A number at the start of a list, the rest left to read; none above the bound.
    std::string_view list = "12,3";
    // The bound is inclusive, and the view is moved past the digits that were taken, which lets a
    // caller walk a list such as 12,3 step by step.
    EXPECT_EQ(take_decimal(list, 12), 12u);
    EXPECT_EQ(list, ",3");
    // Each bound is tried at its edge: 1048576 is exactly 1 << 20 and passes, one more fails. With
    // UINT64_MAX as the bound, one more would wrap to 0 in 64 bits, so the check has to come
    // before the digit is added.
    for (auto [text, max, value] : {std::tuple{"1048576-", uint64_t{1} << 20, std::optional<uint64_t>(1048576)},
                                    {"1048577", uint64_t{1} << 20, std::nullopt},
                                    {"18446744073709551615", UINT64_MAX, UINT64_MAX},
                                    {"18446744073709551616", UINT64_MAX, std::nullopt},
                                    {"7", 5, std::nullopt},
                                    {",3", 99, std::nullopt}}) {
        std::string_view rest = text;
        EXPECT_EQ(take_decimal(rest, max), value) << text;
        // The view gets shorter exactly when a value is returned: a refused number must stay in
        // place for the caller to see.
        EXPECT_EQ(rest.size() < std::string_view(text).size(), value.has_value()) << text;
    }
}

TEST(LinuxKernelText, ReadsAreBoundedAndSayWhyTheyFailed) {
    tavotest::TempDir dir;
    dir.write_file("small", "0x8086\n");
    // At 5000 bytes this is longer than the limit of 4096 passed below.
    dir.write_file("large", std::string(5000, 'x'));
    dir.make_dir("directory");
    KernelText small = read_kernel_text(dir / "small");
    EXPECT_TRUE(small.ok());
    EXPECT_EQ(small.text, "0x8086\n");
    EXPECT_EQ(read_kernel_text(dir / "large", 4096).error, EFBIG);
    // A file over the limit gives no partial text, so a cut value cannot be taken for a whole one.
    EXPECT_EQ(read_kernel_text(dir / "large", 4096).text, "");
    EXPECT_EQ(read_kernel_text(dir / "missing").error, ENOENT);
    // Linux lets a directory be opened for reading, so a successful open alone does not prove that
    // there is text to read.
    EXPECT_EQ(read_kernel_text(dir / "directory").error, EISDIR);
}

// What stands where a kernel file or a data file belongs and is no file
// (a FIFO, which would hold the run up for good; a device, which reads as
// endless or empty text) is refused as a file that cannot be read.
TEST(LinuxKernelText, WhatIsNoFileIsNotRead) {
    tavotest::TempDir dir;
    ASSERT_TRUE(tavotest::make_special(dir / "fifo", tavotest::Kind::fifo));
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    std::filesystem::create_symlink("/dev/null", dir / "null");
    // A plain open of a FIFO for reading waits for a writer, which is why the call goes through
    // returned_within.
    EXPECT_EQ(tavotest::returned_within(5, [&] { return read_kernel_text(dir / "fifo").error; }), ENXIO);
    // Even with a writer there to keep it open.
    int writer = ::open((dir / "fifo").c_str(), O_RDWR | O_CLOEXEC);
    // On Linux, O_RDWR opens a FIFO without waiting for another end. With this descriptor held, a
    // reader's open would succeed and its read would wait for data, so the refusal has to rest on
    // the type of the file.
    ASSERT_GE(writer, 0);
    EXPECT_EQ(tavotest::returned_within(5, [&] { return read_kernel_text(dir / "fifo").error; }), ENXIO);
    ::close(writer);
    // Both names are symbolic links, so what counts is the type of the file they lead to.
    EXPECT_EQ(read_kernel_text(dir / "zero").error, ENXIO);
    EXPECT_EQ(read_kernel_text(dir / "null").error, ENXIO);
    OpenDirectory opened(dir.path());
    // The variant that starts from a directory descriptor keeps the same rule.
    EXPECT_EQ(read_kernel_text_at(opened.fd(), "zero").error, ENXIO);
}

TEST(LinuxPciTool, ResourceLinesThatAreNotThreeNumbersAreLeftOut) {
    const auto lines = parse_pci_resources(
        "0x00000000fea59000 0x00000000fea59fff 0x0000000000040200\n"
        "0x0000000000000010 0x000000000000000f 0x0000000000000100\n"  // last below first
        "0x1 0x2\n"
        "0x1 0x2 0x3 0x4\n"
        "0x1 0x2 zz\n"
        "  0x000000000000d000   0x000000000000dfff 0x0000000000000100  \n");
    // A refused line keeps its place as an empty entry, so an index in the result is still the
    // number of the line in the text.
    ASSERT_EQ(lines.size(), 6u);
    ASSERT_TRUE(lines[0]);
    EXPECT_EQ(lines[0]->start, 0xfea59000u);
    EXPECT_EQ(lines[0]->end, 0xfea59fffu);
    EXPECT_EQ(lines[0]->flags, 0x40200u);
    // These are, in order, the range that ends at 0xf before its start at 0x10, a line of two
    // numbers, one of four, and one with a word that is not hex.
    for (size_t i = 1; i < 5; ++i) EXPECT_FALSE(lines[i]) << i;
    // Extra spaces before, between and after the numbers do no harm.
    ASSERT_TRUE(lines[5]);
    EXPECT_EQ(lines[5]->start, 0xd000u);
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "0x0 0x0 0x0\n";
    // The result is capped: a thousand good lines give 32 entries.
    EXPECT_EQ(parse_pci_resources(many).size(), 32u);
}

TEST(LinuxPciTool, RangesWithTheirSizeAndFlags) {
    struct Case {
        PciRange range;
        // Bit 0 of the flags tells an enabled ROM from a disabled one: 0x46201 against 0x46200
        // over the same range. It is read so only when this is true, as the plain 0x200 ranges
        // have the bit clear and are not called disabled.
        bool rom;
        const char *text;
    };
    // Size is end - start + 1, so e040-e05f is 32. I/O addresses are padded to four digits and
    // memory to eight, and longer ones are written in full. 0x600 bytes is no whole number of K
    // and stays 1536. The last range has 2^64 bytes, which wraps to 0 in 64 bits and still has to
    // read 16E.
    const Case cases[] = {
        {{0xe040, 0xe05f, 0x40101}, false, "io e040-e05f (32)"},
        {{0x1f0, 0x1f7, 0x110}, false, "io 01f0-01f7 (8, fixed)"},
        {{0xfe400000, 0xfe403fff, 0x14220c}, false, "mem fe400000-fe403fff (16K, 64-bit, prefetchable)"},
        {{0x4000000000, 0x400007ffff, 0x140204}, false, "mem 4000000000-400007ffff (512K, 64-bit)"},
        {{0xc0000, 0xdffff, 0x212}, true, "mem 000c0000-000dffff (128K, shadow copy)"},
        {{0xfea00000, 0xfea3ffff, 0x46200}, true, "mem fea00000-fea3ffff (256K, disabled)"},
        {{0xfea00000, 0xfea3ffff, 0x46201}, true, "mem fea00000-fea3ffff (256K)"},
        {{0xfe000000, 0xfe1fffff, 0x10000200}, false, "mem fe000000-fe1fffff (2M, disabled)"},
        {{0x0, 0xfff, 0x20040200}, false, "mem 00000000-00000fff (4K, unassigned)"},
        {{0x1000, 0x15ff, 0x200}, false, "mem 00001000-000015ff (1536)"},
        {{0x0, UINT64_MAX, 0x200}, false, "mem 00000000-ffffffffffffffff (16E)"},
    };
    for (const Case &c : cases) EXPECT_EQ(pci_range_text(c.range, c.rom), c.text);
    // Start and end both 0 mean an unused resource, although the size formula alone would give 1.
    EXPECT_EQ(pci_range_text({0, 0, 0x200}, false), std::nullopt);       // empty
    EXPECT_EQ(pci_range_text({0x10, 0x1f, 0x1000}, false), std::nullopt);  // neither io nor memory
    EXPECT_EQ(pci_size_text(1), "1");
    EXPECT_EQ(pci_size_text(uint64_t{1} << 40), "1T");
    // A unit is used when it divides the size evenly, not only for powers of two.
    EXPECT_EQ(pci_size_text(3 * (uint64_t{1} << 30)), "3G");
}

TEST(LinuxProcessorListing, CpuinfoBlocksByProcessorNumber) {
    // A processor line opens a block. Fields before the first one belong to no processor, a block
    // whose number is not a number is dropped whole, and a second block for processor 0 does not
    // replace the first.
    const auto processors = parse_cpuinfo(
        "vendor_id\t: before any processor\n"
        "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC: with a colon\n\n"
        "processor\t: x\nvendor_id\t: of no processor\n\n"
        "processor\t: 3\ncpu MHz\t\t: 2596.096\nno colon here\n\n"
        "processor\t: 0\nvendor_id\t: again\n");
    ASSERT_EQ(processors.size(), 2u);
    EXPECT_EQ(processors.at(0).at("vendor_id"), "AuthenticAMD");
    // The line is split at its first colon, so later ones stay in the value.
    EXPECT_EQ(processors.at(0).at("model name"), "AMD EPYC: with a colon");
    EXPECT_EQ(processors.at(3).at("cpu MHz"), "2596.096");
    // Neither the dropped block before nor the repeated one after may leave its vendor_id here.
    EXPECT_EQ(processors.at(3).count("vendor_id"), 0u);
}

TEST(LinuxProcessorListing, BootTimeAndClocks) {
    EXPECT_EQ(boot_time("cpu  1 2\nbtime 1797824457\nprocesses 9\n"), 1797824457);
    // The name has to match from the start of the line; a substring search would find btime here.
    EXPECT_EQ(boot_time("cpu  1 2\nxbtime 5\n"), std::nullopt);
    EXPECT_EQ(boot_time("btime -5\n"), std::nullopt);
    EXPECT_EQ(mhz_from_khz("2596000\n"), 2596);
    // The division by 1000 rounds to nearest: 1199.5 becomes 1200, where truncation would give
    // 1199.
    EXPECT_EQ(mhz_from_khz("1199500"), 1200);
    // A clock of 0 counts as not known.
    EXPECT_EQ(mhz_from_khz("0"), std::nullopt);
    EXPECT_EQ(mhz_from_text("2596.075"), 2596);
    EXPECT_EQ(mhz_from_text("2595.5"), 2596);
    EXPECT_EQ(mhz_from_text("800"), 800);
    // A point needs digits after it, and nothing but digits may follow.
    for (const char *bad : {"", "-800.0", "12.", "12.x", "fast"}) EXPECT_EQ(mhz_from_text(bad), std::nullopt) << bad;
}

TEST(LinuxConfiguration, PrettyNameUnquoted) {
    struct Case {
        const char *text;
        std::optional<std::string> name;
    };
    // Backslashes escape inside double quotes and are kept inside single ones. A missing closing
    // quote is tolerated, while an empty name counts as none. The literal with \x01 is split in
    // two because a hex escape takes in every hex digit that follows, so \x01b would be a single
    // character.
    const Case cases[] = {
        {"NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single quoted \\ stays'\n", "Single quoted \\ stays"},
        {"PRETTY_NAME=\"Escaped \\\"quote\\\" and \\\\\"\n", "Escaped \"quote\" and \\"},
        {"PRETTY_NAME=Unquoted words\n", "Unquoted words"},
        {"PRETTY_NAME=\"Never closed\n", "Never closed"},
        {"PRETTY_NAME=\"a\x01" "b\"", "a?b"},
        {"PRETTY_NAME=\"\"\n", std::nullopt},
        {"NAME=Debian\n", std::nullopt},
        {"# PRETTY_NAME=commented\n", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(os_release_pretty_name(c.text), c.name) << c.text;
}

TEST(LinuxConfiguration, RangesWithTheirNestingWithoutTheKernelImage) {
    const auto ranges = parse_resource_ranges(
        "00000000-00000fff : Reserved\n"
        "00100000-1ffdefff : System RAM\n"
        "  1aa00000-1b801d31 : Kernel code\n"
        "    1aa00000-1aa0ffff : nested in the code\n"
        "  1ba00000-1c2ecfff : Kernel rodata\n"
        "  1c400000-1c4fffff : after the kernel\n"
        "not a range : x\n"
        "12345678 : no dash\n"
        "1ffdf000-\r1fffffff : a line end inside\n"
        "0x10-0x20 : a prefix the kernel does not write\n"
        "-10 : no first address\n"
        "fee00000-fee00fff : Local APIC\n");
    // Four ranges are left: Reserved, System RAM, after the kernel, and Local APIC. Kernel code
    // and Kernel rodata are dropped, the first together with the range nested in it, and the
    // malformed lines give nothing.
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[2].depth, 1u);
    EXPECT_EQ(ranges[2].owner, "after the kernel");
    // The indentation of a nested range is taken out of the padding after it, so the owners stay
    // in one column.
    EXPECT_EQ(resource_range_lines("mem", "/proc/iomem", ranges),
              "mem  00000000-00000fff    Reserved\n"
              "mem  00100000-1ffdefff    System RAM\n"
              "mem    1c400000-1c4fffff  after the kernel\n"
              "mem  fee00000-fee00fff    Local APIC\n");
    // Without the privilege to see them, the kernel prints every address as zeros. One line then
    // stands for the whole list; a single range that starts at 0, like Reserved above, does not
    // trigger it.
    const auto hidden = parse_resource_ranges("0000-0000 : PCI Bus 0000:00\n  0000-0000 : dma1\n");
    EXPECT_EQ(resource_range_lines("io", "/proc/ioports", hidden),
              "io   - ranges hidden: /proc/ioports shows them to root only\n");
    // An empty list is not a hidden one, though "all ranges are zero" holds for it too.
    EXPECT_EQ(resource_range_lines("io", "/proc/ioports", {}), "");
}
