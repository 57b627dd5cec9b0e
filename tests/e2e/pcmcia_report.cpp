// SPDX-License-Identifier: GPL-2.0-or-later
// The PCMCIA report against machine images under all four personalities.
// Port access is not available, so every machine answers "no PCMCIA bus".
#include <gtest/gtest.h>

#include "support/buses.h"
#include "support/image.h"

using namespace tavotest;
using namespace tavotest::buses;

namespace {

std::string no_pcmcia() { return header("PCMCIA", host, epoch) + "    No PCMCIA Bus found\n"; }

// Physical memory is there, so the port accessors find the memory device and
// fail quietly at the port device itself.
void give_memory(const MachineImage &image) { image.set_mem_size(0x100000); }

struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string out;
    int status;
};

void expect_cases(const MachineImage &image, const std::vector<Case> &cases, const std::string &err) {
    for (const Case &c : cases) {
        std::string line = c.program;
        for (const auto &a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        RunResult r = run_on(&image, c.program, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace

TEST(PcmciaReport, NamedReportSaysNoBus) {
    MachineImage image;
    stamp(image);
    give_memory(image);
    expect_cases(image,
                 {
                     {"tavo", {"-r", "pcmcia"}, no_pcmcia(), 0},
                     {"tavo", {"-r", "PCMCIA_BUS"}, no_pcmcia(), 0},
                     {"kip", {"pcmcia"}, no_pcmcia(), 0},
                     {"kip", {"pcmcia_buss", "Pcmcia"}, no_pcmcia() + no_pcmcia(), 0},
                 },
                 "");
}

TEST(PcmciaReport, PresenceQuestionsAnswerAbsent) {
    MachineImage image;
    stamp(image);
    give_memory(image);
    expect_cases(image,
                 {
                     {"hasit", {"pcmcia"}, "", 19},
                     {"hasit", {"-v", "pcmcia_bus"}, "Nope! :-(\n", 19},
                     // every operand is tested, and one absent one decides
                     {"hasit", {"-v", "pcmcia", "pci"}, "Nope! :-(\n", 19},
                     {"hasit", {"-v", "pci", "pcmcia"}, "Nope! :-(\n", 19},
                     {"tavo", {"-s", "-r", "pcmcia"}, "", 19},
                 },
                 "");
}

TEST(PcmciaReport, DefaultRunAndQuoddleLeaveItOut) {
    MachineImage image;
    stamp(image);
    give_memory(image);
    for (const std::string program : {"tavo", "quoddle"}) {
        SCOPED_TRACE(program);
        RunResult r = run_on(&image, program);
        EXPECT_EQ(r.status, 0) << r.err;
        // the PCI report is always there; the PCMCIA report never is
        EXPECT_NE(r.out.find(header("PCI", host, epoch)), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Report about PCMCIA"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("No PCMCIA Bus found"), std::string::npos) << r.out;
    }
}

// Without any memory device the first port access cannot even find the
// device number; that is said once per run, and the probe still fails.
TEST(PcmciaReport, ProbeGoesThroughThePortAccessors) {
    MachineImage image;
    stamp(image);
    const std::string stat_error = "ERROR: Unable to stat /dev/mem or /dev/kmem: No such file or directory\n";
    expect_cases(image,
                 {
                     {"kip", {"pcmcia", "pcmcia"}, no_pcmcia() + no_pcmcia(), 0},
                     {"hasit", {"pcmcia"}, "", 19},
                     {"tavo", {"-s", "-r", "pcmcia"}, "", 19},
                 },
                 stat_error);
}
