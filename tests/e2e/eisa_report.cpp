// SPDX-License-Identifier: GPL-2.0-or-later
// The EISA report and presence test against machine images: the signature
// at 0xFFFD9, read once per run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image.h"
#include "support/pnp.h"

using namespace tavotest;
using namespace tavotest::pnp;

namespace {

// Asks for the EISA bus under several spellings and compares output, diagnostics and exit status
// in full. A test builds a MachineImage, stamps and saves it, shapes the physical memory around
// 0xFFFD9 and then runs commands on it. With tavo and kip the answer is a printed report and the
// status is 0 with or without a bus; hasit prints nothing and answers by status, 0 or 19. The
// debug lines from -X show how often the signature was read.
const std::vector<std::vector<std::string>> report_calls = {
    {"tavo", "-r", "eisa"}, {"kip", "eisa"}, {"kip", "eisa_bus"}, {"kip", "eisa_buss"},
};

const std::string no_bus = "    No EISA bus found!\n";
const std::string no_memory = "ERROR: Unable to open memory: No such file or directory\n";

std::string eisa_header() { return header("EISA", host, epoch); }

// The first word is the program and the rest are its arguments, so {"tavo", "-r", "eisa"} runs
// tavo with -r eisa. An empty command is not allowed, as cmd[0] is read unchecked.
RunResult run_cmd(const MachineImage &image, const std::vector<std::string> &cmd) {
    return run_on(image, cmd[0], std::vector<std::string>(cmd.begin() + 1, cmd.end()));
}

}  // namespace

TEST(EisaReport, SignaturePresent) {
    MachineImage image;
    stamp(image);
    image.save();
    image.set_mem_size(0x100000);
    image.write_mem(0xFFFD9, std::string_view("EISA"));
    image.write_file("usr/lib/tavo/eisa.cfg", "ADC Adaptec\n+1230 AHA-1740\n");
    for (const auto &cmd : report_calls) {
        SCOPED_TRACE(cmd[0] + " " + cmd.back());
        RunResult r = run_cmd(image, cmd);
        // No slot can be read, so the header is all.
        EXPECT_EQ(r.out, eisa_header());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    RunResult r = run_on(image, "kip", {"-X", "eisa"});
    EXPECT_EQ(r.out, eisa_header());
    // The four bytes are shown as a little-endian number: E (0x45) is lowest and A (0x41) highest,
    // which gives 0x41534945. The two lines read are the vendor and product lines written above.
    EXPECT_EQ(r.err, "\nDEBUG: EISA signature: 0x41534945\n\nDEBUG: /usr/lib/tavo/eisa.cfg: lines read 2\n");
    // Asked twice, the signature is read once.
    r = run_on(image, "hasit", {"-X", "eisa", "eisa_bus"});
    EXPECT_EQ(r.out, "");
    // No line about eisa.cfg here: unlike the report, the presence question does not load the
    // database.
    EXPECT_EQ(r.err, "\nDEBUG: EISA signature: 0x41534945\n");
    EXPECT_EQ(r.status, 0);
}

TEST(EisaReport, SignatureAbsent) {
    struct Case {
        const char *what;
        std::string bytes;
        uint64_t mem_size;
        std::string debug;
    };
    const Case cases[] = {
        {"zeros", "", 0x100000, "\nDEBUG: EISA signature: 0x00000000\n"},
        {"another word", "EISB", 0x100000, "\nDEBUG: EISA signature: 0x42534945\n"},
        {"lower case", "eisa", 0x100000, "\nDEBUG: EISA signature: 0x61736965\n"},
        {"memory ends inside it", "EI", 0xFFFDB, "\nDEBUG: EISA signature read fail\n"},
        {"memory ends before it", "", 0x1000, "\nDEBUG: EISA signature read fail\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MachineImage image;
        stamp(image);
        image.save();
        if (!c.bytes.empty()) image.write_mem(0xFFFD9, c.bytes);
        // The size comes after the write because it decides how much of the signature can be read:
        // 0xFFFDB leaves two of the four bytes from 0xFFFD9, and 0x1000 ends long before them.
        image.set_mem_size(c.mem_size);
        for (const auto &cmd : report_calls) {
            SCOPED_TRACE(cmd[0] + " " + cmd.back());
            RunResult r = run_cmd(image, cmd);
            EXPECT_EQ(r.out, eisa_header() + no_bus);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
        // Asked twice, the signature is read once, whatever it holds.
        RunResult r = run_on(image, "kip", {"-X", "eisa", "eisa"});
        EXPECT_EQ(r.out, eisa_header() + no_bus + eisa_header() + no_bus);
        EXPECT_EQ(r.err, c.debug);
        r = run_on(image, "hasit", {"eisa"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 19);
    }
}

// A failed read is not tried again: one error line and one debug line,
// however often the question is asked.
TEST(EisaReport, UnreadableMemory) {
    MachineImage image;
    stamp(image);
    // Memory is neither sized nor written here, so opening it fails. In the test above it opens
    // but ends too early, and that prints no error line.
    image.save();
    RunResult r = run_on(image, "tavo", {"-r", "eisa"});
    EXPECT_EQ(r.out, eisa_header() + no_bus);
    EXPECT_EQ(r.err, no_memory);
    EXPECT_EQ(r.status, 0);
    r = run_on(image, "hasit", {"-X", "eisa", "eisa", "eisa_buss"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, no_memory + "\nDEBUG: EISA signature read fail\n");
    EXPECT_EQ(r.status, 19);
}
