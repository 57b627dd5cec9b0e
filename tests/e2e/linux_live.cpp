// SPDX-License-Identifier: GPL-2.0-or-later
// The program on a live Linux machine whose kernel file systems are fixture
// trees made from real machines: the ISA report answered from Linux's PnP
// layer, the presence answers, and the running kernel's facts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/image.h"
#include "support/linux_sysfs.h"
#include "support/special_files.h"

using namespace tavotest;
using namespace tavotest::linux_pc;

namespace {

// An unindented line gives a three-letter vendor code with its name, and each "+" line a product
// number of that vendor, so PNP0501 reads as "Standard devices" and "Serial port". The tests that
// use it expect these exact names, and one expects the debug line "lines read 3", so a line added
// here changes that count too.
const char small_database[] = "PNP Standard devices\n+0501 Serial port\n+0700 Floppy controller\n";

}  // namespace

// Runs the report over two devices picked out of a larger machine. Nodes are numbered 1 and 2 by
// their place in the report, while the Unit values stay 2 and 4, so the expected text shows that
// the two numberings are independent.
TEST(LinuxLive, IsaReportFromThePnpLayer) {
    TempDir root;
    write_pnp_devices(root, std::vector<PnpDevice>{seabios_pc[2], seabios_pc[4]});
    // The database sits in the same temporary tree as the devices, and TAVOLIBDIR points the
    // program at it. The expected names therefore depend on this text alone and not on the
    // database of the build.
    root.write_file("lib/eisa.cfg", small_database);
    RunResult r = run_with_roots(root, "kip", {"isa"}, {{"TAVOLIBDIR", root / "lib"}});
    // The sizes follow from the ISA PnP resource encoding. The floppy node takes 6 bytes for the
    // device ID, 4 for each of two fixed ports, 3 for the IRQ, 3 for the DMA and 2 for the end
    // tag, 22 in all; the serial node has one port and no DMA, 6 + 4 + 3 + 2 = 15. The NodeSize at
    // the head of the report is the larger of the two, not their sum.
    EXPECT_EQ(report_body(r.out, "ISA Plug-and-Play"),
              "    PnP Type:    OS\n"
              "    Nodes:       2\n"
              "    NodeSize:    22\n"
              "\n    Node:        1\n\n"
              "\tCfg file:         !PNP0700.CFG\n"
              "\tVendor:           Standard devices\n"
              "\tProduct:          Floppy controller\n"
              "        Serial:           None\n"
              "\tUnit:             2\n"
              "\tNodeSize:         22\n"
              "\tResources:        6\n"
              "\tDevices:          1\n"
              "\n\tDevice number:        0\n"
              "\n\t    Current settings\n"
              "\t        IRQ[0]:       6      Active high, edge trigger\n"
              "\t        DMA[0]:       2\n"
              "\t        I/O[0]:       0x03f2\n"
              "\t        I/O[1]:       0x03f7\n"
              "\n\t    Resource:   0     Logical device ID\n"
              "\t    Cfg file:         !PNP0700.CFG\n"
              "\t    Vendor:           Standard devices\n"
              "\t    Product:          Floppy controller\n"
              "\t    Supports boot:    No\n"
              "\t    Flags 0x31-0x37:  0x00\n"
              "\t    Active:           Yes\n"
              "\n\t    Resource:   1     Fixed I/O port descriptor\n"
              "\t    Address:          0x03f2-0x03f5\n"
              "\n\t    Resource:   2     Fixed I/O port descriptor\n"
              "\t    Address:          0x03f7-0x03f7\n"
              "\n\t    Resource:   3     IRQ format\n"
              "\t    IRQ:              6\n"
              "\t    Trigger:          Default - High true, Edge sensitive\n"
              "\n\t    Resource:   4     DMA format\n"
              "\t    DMA:              2\n"
              "\t    Channel speed:    Compatibility mode\n"
              "\t    Word mode:        No\n"
              "\t    Byte mode:        No\n"
              "\t    Bus master:       No\n"
              "\t    Preferred mode:   8-bit only\n"
              "\n\t    Resource:   5     End tag\n"
              "\n    Node:        2\n\n"
              "\tCfg file:         !PNP0501.CFG\n"
              "\tVendor:           Standard devices\n"
              "\tProduct:          Serial port\n"
              "        Serial:           None\n"
              "\tUnit:             4\n"
              "\tNodeSize:         15\n"
              "\tResources:        4\n"
              "\tDevices:          1\n"
              "\n\tDevice number:        0\n"
              "\n\t    Current settings\n"
              "\t        IRQ[0]:       4      Active high, edge trigger\n"
              "\t        I/O[0]:       0x03f8\n"
              "\n\t    Resource:   0     Logical device ID\n"
              "\t    Cfg file:         !PNP0501.CFG\n"
              "\t    Vendor:           Standard devices\n"
              "\t    Product:          Serial port\n"
              "\t    Supports boot:    No\n"
              "\t    Flags 0x31-0x37:  0x00\n"
              "\t    Active:           Yes\n"
              "\n\t    Resource:   1     Fixed I/O port descriptor\n"
              "\t    Address:          0x03f8-0x03ff\n"
              "\n\t    Resource:   2     IRQ format\n"
              "\t    IRQ:              4\n"
              "\t    Trigger:          Default - High true, Edge sensitive\n"
              "\n\t    Resource:   3     End tag\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// One device offers three alternative configurations, each shown as a numbered function with its
// own priority. The current settings, IRQ 3 and port 0x02f8, are those of the second choice, so
// the report has to keep what is set apart from what is possible.
TEST(LinuxLive, DependentConfigurationsOfTheFirmware) {
    TempDir root;
    write_pnp_devices(root, options_example);
    root.write_file("lib/eisa.cfg", small_database);
    RunResult r = run_with_roots(root, "kip", {"isa"}, {{"TAVOLIBDIR", root / "lib"}});
    // Each choice takes 2 bytes for its start tag with a priority, 8 for the port descriptor and 4
    // for an IRQ descriptor that carries its trigger byte, 14 together. With the device ID, the
    // end of the choices and the end tag that is 6 + 3 * 14 + 1 + 2 = 51. The 12 resources are
    // counted alike: 1 + 3 * 3 + 1 + 1. Only the choices with a single base address show the
    // resulting range, as in 0x03f8-0x03ff; the third can start anywhere from 0x0100 to 0x03f8.
    EXPECT_EQ(report_body(r.out, "ISA Plug-and-Play"),
              "    PnP Type:    OS\n"
              "    Nodes:       1\n"
              "    NodeSize:    51\n"
              "\n    Node:        1\n\n"
              "\tCfg file:         !PNP0501.CFG\n"
              "\tVendor:           Standard devices\n"
              "\tProduct:          Serial port\n"
              "        Serial:           None\n"
              "\tUnit:             7\n"
              "\tNodeSize:         51\n"
              "\tResources:        12\n"
              "\tDevices:          1\n"
              "\n\tDevice number:        0\n"
              "\n\t    Current settings\n"
              "\t        IRQ[0]:       3      Active high, edge trigger\n"
              "\t        I/O[0]:       0x02f8\n"
              "\n\t    Resource:   0     Logical device ID\n"
              "\t    Cfg file:         !PNP0501.CFG\n"
              "\t    Vendor:           Standard devices\n"
              "\t    Product:          Serial port\n"
              "\t    Supports boot:    No\n"
              "\t    Flags 0x31-0x37:  0x00\n"
              "\t    Active:           Yes\n"
              "\n\t    Function number:      0\n"
              "\n\t\tResource:   1     Start dependent Function\n"
              "\t\tPriority:         Good\n"
              "\n\t\tResource:   2     I/O port descriptor\n"
              "\t\t16 bit address:   Yes\n"
              "\t\tAddress:          0x03f8\n"
              "\t\tBase alignment:   8 bytes\n"
              "\t\tRange length:     8 bytes\t0x03f8-0x03ff\n"
              "\n\t\tResource:   3     IRQ format\n"
              "\t\tIRQ:              4\n"
              "\t\tTrigger:          High true, Edge sensitive\n"
              "\n\t    Function number:      1\n"
              "\n\t\tResource:   4     Start dependent Function\n"
              "\t\tPriority:         Acceptable\n"
              "\n\t\tResource:   5     I/O port descriptor\n"
              "\t\t16 bit address:   Yes\n"
              "\t\tAddress:          0x02f8\n"
              "\t\tBase alignment:   8 bytes\n"
              "\t\tRange length:     8 bytes\t0x02f8-0x02ff\n"
              "\n\t\tResource:   6     IRQ format\n"
              "\t\tIRQ:              3\n"
              "\t\tTrigger:          High true, Edge sensitive\n"
              "\n\t    Function number:      2\n"
              "\n\t\tResource:   7     Start dependent Function\n"
              "\t\tPriority:         Sub-optimal\n"
              "\n\t\tResource:   8     I/O port descriptor\n"
              "\t\t16 bit address:   Yes\n"
              "\t\tAddress range:    0x0100-0x03f8\n"
              "\t\tBase alignment:   8 bytes\n"
              "\t\tRange length:     8 bytes\n"
              "\n\t\tResource:   9     IRQ format\n"
              "\t\tIRQ:              3, 4, 5, 7, 10, 11, 12\n"
              "\t\tTrigger:          High true, Edge sensitive\n"
              "\n\t\tResource:  10     End dependent Function\n"
              "\n\t\tResource:  11     End tag\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// An interrupt above 15 fits neither the resource data nor the registers:
// it is left out, and the debug lines say so.
TEST(LinuxLive, WhatCannotBeHeldIsLeftOutAndSaid) {
    // The device has a port that fits and an interrupt, 26, that does not, so the test can tell
    // leaving out one resource from dropping the whole device.
    TempDir root;
    write_pnp_devices(root, std::vector<PnpDevice>{microvm[0]});
    root.write_file("lib/eisa.cfg", small_database);
    RunResult r = run_with_roots(root, "kip", {"-X", "isa"}, {{"TAVOLIBDIR", root / "lib"}});
    const std::string body_text = report_body(r.out, "ISA Plug-and-Play");
    // The blank line right after I/O[0] is part of the match: it shows that the port is the last
    // of the current settings.
    EXPECT_NE(body_text.find("\t    Current settings\n\t        I/O[0]:       0x03f8\n\n"), std::string::npos) << body_text;
    // Searches the whole report, so the interrupt may appear neither among the current settings
    // nor as a resource descriptor. The debug lines go to the error output and cannot upset this
    // check.
    EXPECT_EQ(body_text.find("IRQ"), std::string::npos) << body_text;
    // The interrupt is named twice because the resource data and the registers are filled
    // separately, and each leaves it out. The dump covers 192 bytes, from 0x0040 up to 0x0100, and
    // a "*" stands for rows equal to the one before, such as 0050. The port that was kept, 0x03f8,
    // shows as "03 f8" at 0060.
    EXPECT_EQ(r.err,
              "\nDEBUG: 00:00: irq 26 left out of the resource data: interrupts above 15 do not fit\n"
              "\nDEBUG: 00:00: irq 26 left out of the registers: interrupts above 15 do not fit\n"
              "\nDEBUG: " + root / "lib/eisa.cfg" + ": lines read 3\n"
              "Registers length: 192\n"
              "  0040  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 :................:\n"
              "  *\n"
              "  0060  03 f8 00 00 00 00 00 00 00 00 00 00 00 00 00 00 :................:\n"
              "  0070  00 00 00 00 04 04 00 00 00 00 00 00 00 00 00 00 :................:\n"
              "  0080  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 :................:\n"
              "  *\n"
              "  0100 \n");
    EXPECT_EQ(r.status, 0);
}

// The built database names every device of the SeaBIOS PC.
TEST(LinuxLive, BuiltDatabaseNamesTheSeabiosDevices) {
    // No database is written into this tree: TAVOLIBDIR names the directory of the built one, so a
    // device missing from that database fails here.
    TempDir root;
    write_pnp_devices(root, seabios_pc);
    RunResult r = run_with_roots(root, "kip", {"isa"}, {{"TAVOLIBDIR", TAVO_EISA_CFG_DIR}});
    const std::string text = report_body(r.out, "ISA Plug-and-Play");
    EXPECT_EQ(r.status, 0);
    size_t vendors = 0, products = 0;
    // Counts every occurrence by searching on from one character past the last hit. The counts
    // also guard the two searches at the end, which an empty report would pass.
    for (size_t at = text.find("Vendor:"); at != std::string::npos; at = text.find("Vendor:", at + 1)) ++vendors;
    for (size_t at = text.find("Product:"); at != std::string::npos; at = text.find("Product:", at + 1)) ++products;
    // Twelve is two for each of six devices, so a device added to or taken from the fixture moves
    // both counts by two.
    EXPECT_EQ(vendors, 12u);  // each node and its logical device
    EXPECT_EQ(products, 12u);
    // These are the forms of a name that was not found, the bare vendor code and a hexadecimal
    // product number; neither may appear.
    EXPECT_EQ(text.find("Vendor:           PNP\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Product:          0x"), std::string::npos) << text;
}

// hasit answers through its exit status alone, 0 for present and 19 for absent, and prints nothing
// on standard output in either case.
TEST(LinuxLive, PresenceOfThePnpLayer) {
    TempDir with, without;
    write_pnp_devices(with, seabios_pc);
    // The tree without the layer still has a sys/bus directory, so the absence shown is that of
    // the PnP bus and not of the whole of sysfs.
    without.make_dir("sys/bus");
    RunResult r = run_with_roots(with, "hasit", {"isa"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = run_with_roots(without, "hasit", {"-X", "isa"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nDEBUG: Cannot open /dev/pnp: No such file or directory\n");
    EXPECT_EQ(r.status, 19);
    // For the same tree kip says in its report that the driver is missing and still exits with 0,
    // unlike hasit.
    r = run_with_roots(without, "kip", {"isa"});
    EXPECT_EQ(report_body(r.out, "ISA Plug-and-Play"), "    The ISA Plug-and-Play driver was not found\n");
    EXPECT_EQ(r.status, 0);
}

// Without a kernel image at /unix the running kernel tells whether it is a
// multiprocessor kernel; a kernel named with -n is read as always.
TEST(LinuxLive, MultiprocessorKernelFromTheRunningKernel) {
    // Looks at the real machine and not at a fixture tree. Where /unix exists the expected answers
    // would not hold, not even for the case that names it with -n, so the whole test is skipped.
    struct stat st;
    if (::stat("/unix", &st) == 0) GTEST_SKIP() << "this machine keeps a kernel image at /unix";
    struct Case {
        const char *version;
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    // The first two cases find SMP in the version text; the second asks for two facts at once and,
    // without -X, stays silent. The third lacks the word and fails with 19. The last has SMP but
    // names a kernel with -n that does not exist: its failure shows that the running kernel is not
    // asked once a file is named.
    const Case cases[] = {
        {"#1 SMP PREEMPT_DYNAMIC Debian 6.1.158-1 (2025-11-09)\n", {"-X", "mp"},
         "\nDEBUG: get_kaddr(mpswp) 0xfffff000\n", 0},
        {"#1 SMP PREEMPT_DYNAMIC Debian 6.1.158-1 (2025-11-09)\n", {"mp", "gpi"}, "", 0},
        {"#1 PREEMPT Debian\n", {"-X", "mp"}, "\nDEBUG: get_kaddr(mpswp) fail\n", 19},
        {"#1 SMP PREEMPT_DYNAMIC\n", {"-X", "-n", "/unix", "mp"}, "\nDEBUG: get_kaddr(mpswp) fail\n", 19},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version + std::string(" ") + c.args.back());
        // A new tree for each case, so that no version text is left over from the one before.
        TempDir root;
        write_kernel_version(root, c.version);
        RunResult r = run_with_roots(root, "hasit", c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

namespace {

// A FIFO, a socket or a device named with -n is no kernel image: it is
// refused as a machine image refuses it, never opened, so that nothing
// blocks the run or reads a device.
TEST(LinuxLive, AKernelNamedWithNMustBeAFile) {
    TempDir dir;
    struct Case {
        std::string path;
        const char *what;
    };
    // The first two are made below by their index, so their order matters; /dev/null is there
    // already and needs no making.
    std::vector<Case> cases = {{dir / "fifo", "FIFO"}, {dir / "socket", "socket"}, {"/dev/null", "device"}};
    // These have to stop the test on failure: a path that does not exist gives the same debug line
    // and status, so the checks would pass without having tried a special file.
    ASSERT_TRUE(make_special(cases[0].path, Kind::fifo));
    ASSERT_TRUE(make_special(cases[1].path, Kind::socket));
    for (const Case &c : cases) {
        // Opening a FIFO to read blocks until a writer comes. The alarm is set in the child and
        // survives exec, so a program that did open it would be killed after 10 seconds, and the
        // status check would fail instead of the test hanging.
        RunResult r = run({.program = "hasit", .args = {"-X", "-n", c.path, "mp"}, .in_child = [] { alarm(10); }});
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, "\nDEBUG: get_kaddr(mpswp) fail\n") << c.what;
        EXPECT_EQ(r.status, 19) << c.what;
    }
}

}  // namespace
