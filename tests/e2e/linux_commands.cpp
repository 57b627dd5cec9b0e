// SPDX-License-Identifier: GPL-2.0-or-later
// The platform commands of the cpu, pci and cfg reports on a live Linux
// machine, answered from what Linux shows: fixture trees of two QEMU PCs and
// a cloud VM, as root and as nobody saw them, their answers compared whole;
// files that are missing, unreadable or garbled; a capture of the answers
// and its replay; a machine with ten thousand PCI functions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/linux_trees.h"

using namespace tavotest;
using namespace tavotest::linux_pc;
namespace fs = std::filesystem;

namespace {

// Runs the programs against copies of Linux file trees and compares what they print with stored
// answers. A test builds a LinuxTree for a machine and a view, may damage some of its files, runs
// kip or tavo in it, and checks the report's body or its end. Where files were damaged, the
// expected text is either written out or made from the stored answer by the matching edits, so a
// change to the tree and a change to the text belong together. The trees are not shared between
// cases, so damage done in one does not reach the next.
struct Machine {
    const char *name;
    View view;
    const char *label;
};

// The capture test picks machines[0] and machines[3] by position, one root view and one nobody
// view of different machines, so a new row belongs at the end.
constexpr Machine machines[] = {
    {"q35-pc", View::root, "q35-pc as root"},     {"q35-pc", View::nobody, "q35-pc as nobody"},
    {"pc", View::root, "pc as root"},             {"pc", View::nobody, "pc as nobody"},
    {"cloud-vm", View::root, "cloud-vm as root"}, {"cloud-vm", View::nobody, "cloud-vm as nobody"},
};

// Matches do not overlap, since the search goes on behind the piece just found: "aa" is counted
// twice in "aaaa". The piece must not be empty, or the search would stay where it is and never
// end.
size_t count_of(const std::string &text, const std::string &piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

void write(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The tree's copy of a file replaced by text (a link is replaced, not followed).
void rewrite(const LinuxTree &tree, const std::string &relative, const std::string &text) {
    // Opening a link for writing would change the file it points to, so the old entry goes first.
    // Removing a name that does not exist is no error, so this also serves to add a file.
    fs::remove(tree.root() / relative);
    write(tree.root() / relative, text);
}

// A directory where a file should be: every read of it fails (EISDIR),
// whoever reads.
void make_unreadable(const LinuxTree &tree, const std::string &relative) {
    // The file has to go first, because a directory cannot be made over it. Taking away permission
    // bits would not do instead, as root reads past them.
    fs::remove(tree.root() / relative);
    fs::create_directories(tree.root() / relative);
}

// The text with one line (its newline included) replaced, or removed when
// replacement is empty; a line that is not there fails the test.
std::string replace_line(std::string text, const std::string &line, const std::string &replacement) {
    // Only the first match is replaced. Lines such as "Driver\t=\tnone\n" occur in many blocks, so
    // callers pass enough neighbouring text to hit the block they mean. When nothing matches, the
    // text comes back unchanged and the later comparison still runs.
    size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    if (at != std::string::npos) text.replace(at, line.size(), replacement);
    return text;
}

// Leaves the test unless the tree's user could be taken on.
#define RUN_OR_SKIP(result, call)                                                          \
    RunResult result = call;                                                               \
    if (result.status == 126) GTEST_SKIP() << "cannot become an unprivileged user here"

}  // namespace

TEST(LinuxCommands, PciReportListsEveryFunctionWithItsNames) {
    for (const Machine &m : machines) {
        SCOPED_TRACE(m.label);
        LinuxTree tree(m.name, m.view);
        // The macro declares r in this scope, and its skip returns from the whole test, so a
        // status of 126 ends the loop for the remaining machines as well.
        RUN_OR_SKIP(r, tree.run("kip", {"pci"}));
        EXPECT_EQ(report_body(r.out), expected_answer(m.name, m.view, "pci"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(LinuxCommands, CfgReportShowsUnameDmiAndWithVerboseTheResources) {
    for (const Machine &m : machines) {
        SCOPED_TRACE(m.label);
        LinuxTree tree(m.name, m.view);
        RUN_OR_SKIP(plain, tree.run("tavo", {"-r", "cfg"}));
        EXPECT_EQ(report_body(plain.out), expected_answer(m.name, m.view, "cfg"));
        EXPECT_EQ(plain.err, "");
        // This run needs no skip check of its own: it uses the same tree and user as the plain
        // run, which has already got past it.
        RunResult verbose = tree.run("tavo", {"-v", "-r", "cfg"});
        EXPECT_EQ(report_body(verbose.out), expected_answer(m.name, m.view, "cfg-v"));
        EXPECT_EQ(verbose.err, "");
        EXPECT_EQ(verbose.status, 0);
    }
}

// The processor lines above the listing are this machine's own CPUID: only
// the listing the report ends with is the tree's.
TEST(LinuxCommands, CpuReportEndsWithOneLineOrBlockPerProcessor) {
    for (const Machine &m : machines) {
        SCOPED_TRACE(m.label);
        LinuxTree tree(m.name, m.view);
        RUN_OR_SKIP(plain, tree.run("kip", {"cpu"}));
        const std::string listing = expected_answer(m.name, m.view, "psrinfo");
        // The two newlines in front require an empty line right before the listing, so an extra or
        // unexpected processor line at its top would fail the test even though only the end is
        // compared.
        EXPECT_TRUE(plain.out.ends_with("\n\n" + listing + "\n")) << plain.out;
        RunResult verbose = tree.run("kip", {"-v", "cpu"});
        const std::string blocks = expected_answer(m.name, m.view, "psrinfo-v");
        EXPECT_TRUE(verbose.out.ends_with("\n\n" + blocks + "\n")) << verbose.out;
        // The listing has one line per processor and the verbose form one "Status of" block per
        // processor, so the two counts must agree, whatever the number of processors in the tree.
        EXPECT_EQ(count_of(verbose.out, "Status of virtual processor "), count_of(listing, "\n"));
        EXPECT_EQ(plain.err, "");
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(verbose.status, 0);
    }
}

TEST(LinuxCommands, NamesComeFromTheFirstReadablePciIds) {
    const std::string named = expected_answer("pc", View::root, "pci");
    const std::string hwdata = "Names\t=\t/usr/share/hwdata/pci.ids (version 2023.04.10)\n";
    struct Case {
        const char *what;
        std::vector<const char *> removed;
        std::string expected;
    };
    // Both name files are in the untouched tree, so the first row shows that hwdata's is
    // preferred. In the second row only the Names line changes, which means that the two files
    // give this machine's devices the same names.
    const Case cases[] = {
        {"hwdata's", {}, named},
        {"misc's where hwdata has none",
         {"usr/share/hwdata/pci.ids"},
         replace_line(named, hwdata, "Names\t=\t/usr/share/misc/pci.ids (version 2023.04.10)\n")},
        {"none at all",
         {"usr/share/hwdata/pci.ids", "usr/share/misc/pci.ids"},
         expected_answer("pc", View::root, "pci-without-names")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LinuxTree tree("pc", View::root);
        for (const char *path : c.removed) fs::remove(tree.root() / path);
        RunResult r = tree.run("kip", {"pci"});
        EXPECT_EQ(report_body(r.out), c.expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Each file that cannot be read or makes no sense costs its own field: an
// always-present key says why it is unknown, any other is left out, and
// the rest of the listing stands.
TEST(LinuxCommands, PciFilesUnreadableOrGarbled) {
    LinuxTree tree("q35-pc", View::root);
    const std::string devices = "sys/devices/pci0000:00/";
    // The vendor number is spoilt but the device number is not. The block therefore keeps 29c0
    // while losing its name, as pci.ids lists devices under their vendor.
    rewrite(tree, devices + "0000:00:00.0/vendor", "0xzzzz\n");
    // One file holds both the class and the programming interface, so this single failure turns up
    // under two keys, Class and ProgIf.
    make_unreadable(tree, devices + "0000:00:01.0/class");
    rewrite(tree, devices + "0000:00:02.0/resource",
            "0x000000000000e040 0x000000000000e05f\n"                          // two numbers
            "0x0 0x0 0x0\n0x0 0x0 0x0\n0x0 0x0 0x0\n"
            "0x00000000fe403fff 0x00000000fe400000 0x0000000000140204\n"       // last below first
            "0x0 0x0 0x0\n"
            "0x00000000fea00000 0x00000000fea3ffff 0x0000000000046200\n");
    rewrite(tree, devices + "0000:00:03.0/irq", "-3\n");
    fs::remove(tree.root() / (devices + "0000:00:04.0/revision"));
    // The expected text gets no edit for this entry, so a name that is not a vector number must be
    // passed over without a word in the report.
    write(tree.root() / (devices + "0000:00:05.0/msi_irqs/not-a-vector"), "msix\n");
    fs::remove(tree.root() / (devices + "0000:00:05.0/current_link_speed"));
    // NUMA is a key that may be left out, so a garbled value adds nothing to the expected text.
    // The 0 written for 1f.2 on the next line is a valid node and does add a NUMA line.
    rewrite(tree, devices + "0000:00:1f.0/numa_node", "near\n");
    rewrite(tree, devices + "0000:00:1f.2/numa_node", "0\n");
    // A PCI bus number fits in one byte, 0 to 255, so 999 is out of range although it reads well
    // as a number.
    rewrite(tree, devices + "0000:00:06.0/secondary_bus_number", "999\n");
    // The link leads to a directory that is not there. The function is listed all the same,
    // because its name in sys/bus/pci/devices is enough to give it a slot.
    fs::create_directory_symlink("../../../devices/pci0000:00/0000:00:07.0", tree.root() / "sys/bus/pci/devices/0000:00:07.0");

    // From here on the good answer is edited once per damaged file, first in the blocks with one
    // key per line, then in the DEVNUM lines at the end, which repeat the same facts in short
    // form.
    std::string expected = expected_answer("q35-pc", View::root, "pci");
    expected = replace_line(expected, "Vendor\t=\t8086 Intel Corporation\nDevice\t=\t29c0 82G33/G31/P35/P31 Express DRAM Controller\n"
                                      "SVendor\t=\t1af4 Red Hat, Inc.\nSDevice\t=\t1100 QEMU Virtual Machine\n",
                            "Vendor\t=\tunknown (vendor: garbled)\nDevice\t=\t29c0\n"
                            "SVendor\t=\t1af4 Red Hat, Inc.\nSDevice\t=\t1100\n");
    expected = replace_line(expected, "Class\t=\t0300 VGA compatible controller\n",
                            "Class\t=\tunknown (class: Is a directory)\n");
    expected = replace_line(expected, "ProgIf\t=\t00 VGA controller\n", "ProgIf\t=\tunknown (class: Is a directory)\n");
    expected = replace_line(expected, "Bar0\t=\tio e040-e05f (32)\nBar4\t=\tmem fe400000-fe403fff (16K, 64-bit, prefetchable)\n", "");
    expected = replace_line(expected, "IRQ\t=\t23\n", "IRQ\t=\tunknown (irq: garbled)\n");
    // The match runs on to the start of the Bar0 line because the first four lines alone could fit
    // another function. The Bar0 address ties the edit to 04.0.
    expected = replace_line(expected, "Rev\t=\t01\nProgIf\t=\t00\nIRQ\t=\t10\nDriver\t=\tnone\nBar0\t=\tmem fea54000",
                            "Rev\t=\tunknown (revision: No such file or directory)\nProgIf\t=\t00\nIRQ\t=\t10\n"
                            "Driver\t=\tnone\nBar0\t=\tmem fea54000");
    expected = replace_line(expected, "Link\t=\t2.5 GT/s PCIe x1 (max 16.0 GT/s PCIe x32)\n", "");
    expected = replace_line(expected, "Driver\t=\tnone\nBar4\t=\tio e060-e07f (32)\n",
                            "Driver\t=\tnone\nNUMA\t=\t0\nBar4\t=\tio e060-e07f (32)\n");
    // A bus number no bridge can have: no bridge, so no windows either.
    expected = replace_line(expected,
                            "Window\t=\tio c000-cfff (4K)\nWindow\t=\tmem fe600000-fe7fffff (2M)\n"
                            "Window\t=\tmem fe000000-fe1fffff (2M, 64-bit, prefetchable)\nBus\t=\t02-02\n",
                            "");
    // Here the reason names the function and not a file in it, as the directory itself cannot be
    // entered. Each always-present key but Driver ends with this text.
    const std::string gone = "0000:00:07.0: No such file or directory)\n";
    expected = replace_line(expected, "\nSlot\t=\t0000:00:1f.0\n",
                            "\nSlot\t=\t0000:00:07.0\nClass\t=\tunknown (" + gone + "Vendor\t=\tunknown (" + gone +
                                "Device\t=\tunknown (" + gone + "Rev\t=\tunknown (" + gone + "ProgIf\t=\tunknown (" +
                                gone + "IRQ\t=\tunknown (" + gone + "Driver\t=\tnone\n\nSlot\t=\t0000:00:1f.0\n");
    // The short line has no way to say "unknown": a value that could not be read is dropped. For
    // 07.0 nothing but the address is left.
    expected = replace_line(expected, "DEVNUM=0000:00:1f.0 ", "DEVNUM=0000:00:07.0\nDEVNUM=0000:00:1f.0 ");
    // ID joins vendor and device, so losing the vendor alone removes the whole item, although the
    // block above still shows the device number.
    expected = replace_line(expected, "DEVNUM=0000:00:00.0 ID=8086:29c0 CLASS=0600", "DEVNUM=0000:00:00.0 CLASS=0600");
    expected = replace_line(expected, "DEVNUM=0000:00:01.0 ID=1234:1111 CLASS=0300 IRQ=-", "DEVNUM=0000:00:01.0 ID=1234:1111 IRQ=-");
    expected = replace_line(expected, "IRQ=11 IO=e040-e05f MEM=fe400000-fe403fff ROM=", "IRQ=11 ROM=");
    expected = replace_line(expected, "CLASS=0c03 IRQ=23 MEM=", "CLASS=0c03 MEM=");
    expected = replace_line(expected, " BUS=02-02 WIN=io:c000-cfff,mem:fe600000-fe7fffff,pref:fe000000-fe1fffff", "");

    RunResult r = tree.run("kip", {"pci"});
    EXPECT_EQ(report_body(r.out), expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(LinuxCommands, PciDevicesDirectoryMissing) {
    LinuxTree tree("pc", View::root);
    // A missing device list is reported in the listing itself and is not a failure: stderr stays
    // empty and the status is 0. The message gives the path as the program knows it,
    // /sys/bus/pci/devices, without the tree's root.
    fs::remove_all(tree.root() / "sys/bus/pci");
    RunResult r = tree.run("kip", {"pci"});
    EXPECT_EQ(report_body(r.out), "Names\t=\t/usr/share/hwdata/pci.ids (version 2023.04.10)\n"
                                  "\nDevices\t=\tnone: /sys/bus/pci/devices: No such file or directory\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(LinuxCommands, CfgFilesUnreadableOrGarbled) {
    LinuxTree tree("q35-pc", View::root);
    // The value is quoted and holds escaped quotes. The report must drop the outer pair and the
    // backslashes, giving Tavo "Test" OS, and must not show the NAME line.
    rewrite(tree, "etc/os-release", "NAME=x\nPRETTY_NAME=\"Tavo \\\"Test\\\" OS\"\n");
    const std::string dmi = "sys/devices/virtual/dmi/id/";
    make_unreadable(tree, dmi + "bios_vendor");
    // A control character must not reach the report, where a question mark takes its place:
    // Standard?PC. The P ends the hex escape, as it is no hex digit.
    rewrite(tree, dmi + "product_name", "Standard\x01PC\n");
    fs::remove(tree.root() / "proc/dma");
    // Without this file the line for irq 24 stays but loses its ending: [PCI-MSI 81920], where the
    // others end in -edge or -level.
    fs::remove(tree.root() / "sys/kernel/irq/24/type");
    // An interrupt with no action has no user to show, so irq 12 has no line at all in the
    // expected text.
    rewrite(tree, "sys/kernel/irq/12/actions", "\n");
    // Two of these lines have no readable range and are left out one by one, while the lines
    // around them stay. The indent of dma1 is kept, since it shows that the range lies within the
    // one above.
    rewrite(tree, "proc/ioports",
            "0000-0cf7 : PCI Bus 0000:00\n"
            "  0000-001f : dma1\n"
            "garbage without a range\n"
            "  zzzz-0021 : pic1\n"
            "0cf8-0cff : PCI conf1\n");
    // The kernel's own ranges do not appear in the expected text, and neither does the deeper line
    // nested in one of them. Leaving out a line must therefore take its children along, yet stop
    // before Local APIC, which is back at the outer level.
    rewrite(tree, "proc/iomem",
            "00000000-00000fff : Reserved\n"
            "00100000-1ffdefff : System RAM\n"
            "  1aa00000-1b801d31 : Kernel code\n"
            "    1aa00000-1aa00fff : inside the kernel's code\n"
            "  1ba00000-1c2ecfff : Kernel rodata\n"
            "fee00000-fee00fff : Local APIC\n");

    RunResult r = tree.run("kip", {"-v", "cfg"});
    EXPECT_EQ(report_body(r.out),
              "sysname=Linux\n"
              "nodename=guest\n"
              "release=6.1.0-59-amd64\n"
              "version=#1 SMP PREEMPT_DYNAMIC Debian 6.1.195-1 (2026-12-16)\n"
              "machine=x86_64\n"
              "PRETTY_NAME=Tavo \"Test\" OS\n"
              "sys_vendor=QEMU\n"
              "product_name=Standard?PC\n"
              "product_version=pc-q35-7.2\n"
              "chassis_vendor=QEMU\n"
              "chassis_version=pc-q35-7.2\n"
              "chassis_type=1\n"
              "bios_vendor=(unreadable: Is a directory)\n"
              "bios_version=1.16.2-debian-1.16.2-1\n"
              "bios_date=04/01/2014\n"
              "bios_release=0.0\n"
              "\n\n"
              "irq  0   timer [IO-APIC 2-edge]\n"
              "irq  1   i8042 [IO-APIC 1-edge]\n"
              "irq  4   ttyS0 [IO-APIC 4-edge]\n"
              "irq  8   rtc0 [IO-APIC 8-edge]\n"
              "irq  9   acpi [IO-APIC 9-level]\n"
              "irq  24  PCIe PME,aerdrv [PCI-MSI 81920]\n"
              "dma  - /proc/dma: No such file or directory\n"
              "io   0000-0cf7    PCI Bus 0000:00\n"
              "io     0000-001f  dma1\n"
              "io   0cf8-0cff    PCI conf1\n"
              "mem  00000000-00000fff  Reserved\n"
              "mem  00100000-1ffdefff  System RAM\n"
              "mem  fee00000-fee00fff  Local APIC\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(LinuxCommands, ProcessorListingWithFilesMissingOrGarbled) {
    struct Case {
        const char *what;
        // A plain function pointer is enough, because the lambdas in the rows capture nothing and
        // get the tree as their argument.
        void (*change)(const LinuxTree &);
        std::string listing, verbose_tail;
    };
    const std::string on_line_0 = "Status of virtual processor 0 as of: 12/21/2026 03:45:14\n"
                                  "  on-line since 12/21/2026 03:40:57.\n";
    const std::string details_0 = "  The QEMU Virtual CPU version 2.5+ processor (AuthenticAMD family 15 model 107 "
                                  "stepping 1) operates at 2596 MHz,\n\tand has a floating point unit.\n";
    // The leading newline is the empty line between two processor blocks, so this piece can only
    // follow another block.
    const std::string off_line_1 = "\nStatus of virtual processor 1 as of: 12/21/2026 03:45:14\n"
                                   "  off-line since 12/21/2026 03:40:57.\n"
                                   "  Linux gives no details of a processor while it is off-line.\n";
    // The rows follow the order of fallback. A processor's own online file is asked first, then
    // the online list; the processors come from the present list, then the possible list. Losing
    // the boot time or cpuinfo spoils only the times or the details, and the processors are still
    // listed.
    const Case cases[] = {
        {"the online file garbled: the online list says",
         [](const LinuxTree &t) { rewrite(t, "sys/devices/system/cpu/cpu1/online", "maybe\n"); },
         "0\ton-line   since 12/21/2026 03:40:57\n1\toff-line  since 12/21/2026 03:40:57\n",
         on_line_0 + details_0 + off_line_1},
        {"no present list: the possible list",
         [](const LinuxTree &t) { fs::remove(t.root() / "sys/devices/system/cpu/present"); },
         "0\ton-line   since 12/21/2026 03:40:57\n1\toff-line  since 12/21/2026 03:40:57\n",
         on_line_0 + details_0 + off_line_1},
        {"no list at all",
         [](const LinuxTree &t) {
             // All three have to go, since the row before shows that the possible list can stand
             // in for the present one. The message names the present list, the first one wanted.
             for (const char *list : {"present", "possible", "online"})
                 fs::remove(t.root() / (std::string("sys/devices/system/cpu/") + list));
         },
         "no processors listed: /sys/devices/system/cpu/present: No such file or directory\n",
         "no processors listed: /sys/devices/system/cpu/present: No such file or directory\n"},
        {"no boot time",
         [](const LinuxTree &t) { rewrite(t, "proc/stat", "cpu  36 0 370 126 0 0 1 0 0 0\nbtime soon\n"); },
         "0\ton-line   since an unknown time\n1\toff-line  since an unknown time\n",
         "Status of virtual processor 0 as of: 12/21/2026 03:45:14\n  on-line since an unknown time.\n" + details_0 +
             "\nStatus of virtual processor 1 as of: 12/21/2026 03:45:14\n  off-line since an unknown time.\n"
             "  Linux gives no details of a processor while it is off-line.\n"},
        {"cpuinfo unreadable",
         [](const LinuxTree &t) { make_unreadable(t, "proc/cpuinfo"); },
         "0\ton-line   since 12/21/2026 03:40:57\n1\toff-line  since 12/21/2026 03:40:57\n",
         on_line_0 + "  Linux gives no details of this processor: /proc/cpuinfo: Is a directory.\n" + off_line_1},
        {"cpuinfo with only some fields, and cpufreq's clock",
         [](const LinuxTree &t) {
             // The model name, family, clock and the fpu flag are all absent. The sentence
             // therefore has only the vendor in brackets, and says that there is no floating point
             // unit.
             rewrite(t, "proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nflags\t\t: de pse tsc\n");
             // The file counts in kHz: 1199999 is 1199.999 MHz and must be rounded to 1200.
             // Cutting off the fraction would give 1199.
             write(t.root() / "sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "1199999\n");
         },
         "0\ton-line   since 12/21/2026 03:40:57\n1\toff-line  since 12/21/2026 03:40:57\n",
         on_line_0 + "  The processor (GenuineIntel) operates at 1200 MHz,\n\tand has no floating point unit.\n" +
             off_line_1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LinuxTree tree("q35-pc", View::root);
        c.change(tree);
        RunResult plain = tree.run("kip", {"cpu"});
        EXPECT_TRUE(plain.out.ends_with("\n\n" + c.listing + "\n")) << plain.out;
        RunResult verbose = tree.run("kip", {"-v", "cpu"});
        EXPECT_TRUE(verbose.out.ends_with("\n\n" + c.verbose_tail + "\n")) << verbose.out;
        EXPECT_EQ(verbose.status, 0);
    }
}

// The capture's recorder stands in front of the command door: the image
// holds the answers, and its replay prints the reports the tree gave.
TEST(LinuxCommands, CaptureAndReplayGiveTheSameReports) {
    for (const Machine &m : {machines[0], machines[3]}) {
        SCOPED_TRACE(m.label);
        LinuxTree tree(m.name, m.view);
        const std::string image = tree.scratch() / "image";
        RUN_OR_SKIP(captured, tree.run("tavo-capture", {image}));
        // This must stop the test at once, because the lines below parse the machine.json that a
        // successful capture leaves behind.
        ASSERT_EQ(captured.status, 0) << captured.err;
        const nlohmann::json machine = nlohmann::json::parse(std::ifstream(image + "/machine.json"));
        // The report adds two characters after the command's output, so they are cut from the
        // stored answer before it is compared with what was recorded. The psrinfo output below is
        // stored as it is and needs no cut.
        EXPECT_EQ(machine["commands"]["/sbin/uname -f"]["stdout"],
                  expected_answer(m.name, m.view, "cfg").substr(0, expected_answer(m.name, m.view, "cfg").size() - 2));
        EXPECT_EQ(machine["commands"]["psrinfo"]["stdout"], expected_answer(m.name, m.view, "psrinfo"));

        // Headers carry the moment of each run; a processor this machine
        // recognises is measured anew.
        auto steady = [](const std::string &text) {
            // The pattern has to match a complete line, so a line that merely mentions a speed is
            // kept. The number of the processor and the MHz figure may be anything, as both runs
            // measure the real machine.
            static const std::regex moving(R"(^(Report about .*|    The speed of (CPU \d+|the CPU) is approximately \d+Mhz)$)");
            std::istringstream in(text);
            std::string kept;
            for (std::string line; std::getline(in, line);)
                if (!std::regex_match(line, moving)) kept += line + "\n";
            return kept;
        };
        const std::vector<std::string> args = {"-v", "-r", "cpu", "-r", "pci", "-r", "cfg"};
        RunResult live = tree.run("tavo", args);
        // The replay does not go through the tree: TAVOROOT points at the captured image, so the
        // answers can only come from what was recorded there.
        RunResult replayed = run({.program = "tavo", .args = args, .env = {{"TAVOROOT", image}}});
        EXPECT_EQ(steady(replayed.out), steady(live.out));
        // Comparing the two runs alone would also pass if both had lost the PCI listing, so the
        // replay is held against the stored answer too.
        EXPECT_NE(replayed.out.find(expected_answer(m.name, m.view, "pci")), std::string::npos) << replayed.out;
        EXPECT_EQ(replayed.err, live.err);
        EXPECT_EQ(replayed.status, live.status);
    }
}

// Ten thousand functions, written in reverse order: every one is listed,
// in address order, and named.
TEST(LinuxCommands, TenThousandFunctionsAreAllListed) {
    constexpr int count = 10000;
    LinuxTree tree("pc", View::root);
    fs::remove_all(tree.root() / "sys/bus/pci/devices");
    fs::create_directories(tree.root() / "sys/bus/pci/devices");
    auto name_of = [](int i) {
        char name[16];
        // Eight functions make a device and 32 devices make a bus. For i = 9999 that is bus 39 (27
        // in hex), device 1249 % 32 = 1 and function 7: "0000:27:01.7". With the ending zero it
        // takes 13 of the 16 bytes. The fixed widths make the order of the names the same as the
        // order of i.
        snprintf(name, sizeof name, "0000:%02x:%02x.%d", i / 256, i / 8 % 32, i % 8);
        return std::string(name);
    };
    for (int i = count - 1; i >= 0; --i) {
        const std::string name = name_of(i);
        const std::string dir = tree.root() / ("sys/devices/pci0000:00/" + name);
        fs::create_directory(dir);
        // The first pair is spelled out because the type of the list is taken from it; the bare
        // braces after it cannot give one. No revision file is written, which is why the last
        // block below expects an unknown Rev.
        for (auto [file, text] : {std::pair{"vendor", std::string("0x8086\n")}, {"device", "0x7010\n"},
                                  {"class", "0x010180\n"}, {"irq", std::to_string(i % 16) + "\n"}})
            std::ofstream(dir + "/" + file) << text;
        fs::create_directory_symlink("../../../devices/pci0000:00/" + name, tree.root() / ("sys/bus/pci/devices/" + name));
    }
    RunResult r = tree.run("kip", {"pci"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string body = report_body(r.out);
    // The newline in front ties the match to the start of a line. A function must appear twice in
    // the report, once as a block and once as a DEVNUM line, so both are counted.
    EXPECT_EQ(count_of(body, "\nSlot\t=\t"), static_cast<size_t>(count));
    EXPECT_EQ(count_of(body, "\nDEVNUM="), static_cast<size_t>(count));
    EXPECT_EQ(count_of(body, "Device\t=\t7010 82371SB PIIX3 IDE [Natoma/Triton II]\n"), static_cast<size_t>(count));
    size_t last_slot = 0;
    bool ascending = true;
    for (int i = 0; i < count && ascending; ++i) {
        // Each search starts where the last slot was found. A slot printed too early is then not
        // found at all, which ends the loop with ascending false. It also saves reading the long
        // text from the top ten thousand times.
        size_t at = body.find("Slot\t=\t" + name_of(i) + "\n", last_slot);
        ascending = at != std::string::npos && at >= last_slot;
        last_slot = at;
    }
    EXPECT_TRUE(ascending);
    // The interrupts come from i % 16: 9998 gives 14 and 9999 gives 15. The tail of the body is
    // printed on failure, as the whole would be far too long.
    EXPECT_TRUE(body.ends_with("DEVNUM=" + name_of(count - 2) + " ID=8086:7010 CLASS=0101 IRQ=14\n" +
                               "DEVNUM=" + name_of(count - 1) + " ID=8086:7010 CLASS=0101 IRQ=15\n"))
        << body.substr(body.size() - 200);
    // The class file's 0x010180 is split into class 0101 and ProgIf 80. The match ends with
    // DEVNUM=, so the short lines must begin right after the last block.
    EXPECT_NE(body.find("\nSlot\t=\t" + name_of(count - 1) +
                        "\nClass\t=\t0101 IDE interface\nVendor\t=\t8086 Intel Corporation\n"
                        "Device\t=\t7010 82371SB PIIX3 IDE [Natoma/Triton II]\nRev\t=\tunknown (revision: No such file "
                        "or directory)\nProgIf\t=\t80 ISA Compatibility mode-only controller, supports bus mastering\n"
                        "IRQ\t=\t15\nDriver\t=\tnone\nDEVNUM="),
              std::string::npos);
}
