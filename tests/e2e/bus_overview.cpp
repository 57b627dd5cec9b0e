// SPDX-License-Identifier: GPL-2.0-or-later
// The bus overview against machine images: each present bus of the
// overview's list, in the list's order, each with its own header.
#include <gtest/gtest.h>

#include "support/buses.h"
#include "support/image.h"

using namespace tavotest;
using namespace tavotest::buses;

namespace {

const std::vector<std::pair<std::string, std::vector<std::string>>> overview_calls = {
    {"tavo", {"-r", "bus"}},
    {"tavo", {"-r", "BUS"}},
    {"kip", {"all_bus"}},
    {"kip", {"all_buss"}},
};

const std::string no_memory = "ERROR: Unable to open memory: No such file or directory\n";
const std::string no_memory_device = "ERROR: Unable to stat /dev/mem or /dev/kmem: No such file or directory\n";

// An EISA system board and a Plug-and-Play BIOS whose driver lists no node.
void make_eisa_and_pnp(MachineImage &image) {
    image.write_mem(0xFFFD9, std::string_view("EISA"));
    image.set_mem_size(0x100000);
    image.machine["pnp"] = {{"type", 1}};
    stamp(image);
}

}  // namespace

TEST(BusReport, WithoutEisaOrPnpOnlyPci) {
    if (host_has_pci_tool()) GTEST_SKIP() << "this host has /usr/sbin/vortab";
    MachineImage image;
    image.set_mem_size(0x100000);
    stamp(image);
    const std::string complaint = pci_stderr();
    for (const auto &[program, args] : overview_calls) {
        SCOPED_TRACE(program + " " + args.back());
        RunResult r = run_on(&image, program, args);
        EXPECT_EQ(r.out, header("PCI", host, epoch));
        EXPECT_EQ(r.err, complaint);
        EXPECT_EQ(r.status, 0);
    }
}

// Waits on the EISA and ISA Plug-and-Play reports.
TEST(BusReport, EisaAndPnpComeInTheListsOrder) {
    if (host_has_pci_tool()) GTEST_SKIP() << "this host has /usr/sbin/vortab";
    MachineImage image;
    make_eisa_and_pnp(image);
    const std::string expected = header("ISA Plug-and-Play", host, epoch) +
                                 "    PnP Type:    BIOS\n"
                                 "    Nodes:       0\n"
                                 "    NodeSize:    0\n"
                                 "    No ISA Plug-and-Play devices found\n" +
                                 header("EISA", host, epoch) + header("PCI", host, epoch);
    const std::string complaint = pci_stderr();
    for (const auto &[program, args] : overview_calls) {
        SCOPED_TRACE(program + " " + args.back());
        RunResult r = run_on(&image, program, args);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, complaint);
        EXPECT_EQ(r.status, 0);
    }
}

// Whatever the bus reports print, the overview is exactly those of the
// present buses one after the other, in the list's order.
TEST(BusReport, OverviewIsThePresentBusReportsInOrder) {
    MachineImage plain;
    plain.set_mem_size(0x100000);
    stamp(plain);
    MachineImage both;
    make_eisa_and_pnp(both);
    struct Case {
        const MachineImage *image;
        std::vector<std::string> reports;
    };
    // Waits on the EISA and ISA Plug-and-Play reports for the second image.
    const Case cases[] = {
        {&plain, {"pci"}},
        {&both, {"isa", "eisa", "pci"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reports.size());
        RunResult overview = run_on(c.image, "tavo", {"-r", "bus"});
        RunResult each = run_on(c.image, "kip", c.reports);
        EXPECT_EQ(overview.out, each.out);
        EXPECT_EQ(overview.err, each.err);
        EXPECT_EQ(overview.status, 0);
        EXPECT_EQ(overview.out.find("No busses found!"), std::string::npos);
        EXPECT_EQ(overview.out.find("MCA"), std::string::npos);
    }
}

// The presence test stops at the first bus found: PCI is always there, so
// the PCMCIA probe, the only one that can complain about a machine without
// memory devices at the port accessors, never runs. The overview's report
// asks every bus, so there it does. The EISA probe's memory error comes
// first in both (it waits on the EISA report).
TEST(BusReport, HasitStopsAtTheFirstBusTheOverviewAsksThemAll) {
    if (host_has_pci_tool()) GTEST_SKIP() << "this host has /usr/sbin/vortab";
    MachineImage image;  // no dev/mem, no dev/kmem, no driver
    stamp(image);

    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {"hasit", {"bus"}, "", no_memory, 0},
        {"hasit", {"-v", "all_bus"}, "Sure do! :-)\n", no_memory, 0},
        {"hasit", {"-v", "bus", "pcmcia"}, "Nope! :-(\n", no_memory + no_memory_device, 19},
        {"tavo", {"-s", "-r", "bus"}, "", no_memory, 0},
        {"tavo", {"-r", "bus"}, header("PCI", host, epoch), no_memory + pci_stderr() + no_memory_device, 0},
    };
    for (const Case &c : cases) {
        std::string line = c.program;
        for (const auto &a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        RunResult r = run_on(&image, c.program, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(BusReport, HasitFindsABusWhenEisaAndPnpArePresent) {
    MachineImage image;
    make_eisa_and_pnp(image);
    RunResult r = run_on(&image, "hasit", {"-v", "bus", "isa", "eisa"});
    // Waits on the EISA and ISA Plug-and-Play reports.
    EXPECT_EQ(r.out, "Sure do! :-)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}
