// SPDX-License-Identifier: GPL-2.0-or-later
// The verbose ISA Plug-and-Play report's view of the PnP BIOS: the entry
// point the kernel recorded and the installation structure in the ROM.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/image.h"
#include "support/pnp.h"

using namespace tavotest;
using namespace tavotest::pnp;

namespace {

const std::string empty_bus = bus_lines("BIOS", 0, 0);
const std::string no_devices = "    No ISA Plug-and-Play devices found\n";

std::string isa_header() { return header("ISA Plug-and-Play", host, epoch); }

void make_machine(MachineImage &image) {
    stamp(image);
    image.set_mem_size(0x110000);
    image.machine["pnp"] = {{"type", 1}};
    image.save();
}

std::string repeat(const std::string &line, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += line;
    return text;
}

}  // namespace

TEST(IsaBios, EntryPoint) {
    struct Case {
        const char *what;
        bool kernel;
        uint32_t value;
        std::string line;
    };
    const Case cases[] = {
        {"short value", true, 0x12, "    BIOS_entry:  0x0012\n"},
        {"long value", true, 0xf0123456, "    BIOS_entry:  0xf0123456\n"},
        {"not used", true, 0, "    BIOS_entry:  Not used\n"},
        {"no kernel image", false, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MachineImage image;
        make_machine(image);
        if (c.kernel) set_bios_entry(image, c.value);
        RunResult r = run_on(image, "tavo", {"-v", "-r", "isa"});
        EXPECT_EQ(r.out, isa_header() + empty_bus + c.line + no_devices);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // Only the verbose report asks.
        r = run_on(image, "tavo", {"-r", "isa"});
        EXPECT_EQ(r.out, isa_header() + empty_bus + no_devices);
    }
}

// The structure is the first on a 16-byte step that has the signature, a
// length of at least 33 and bytes adding up to 0; the others are passed over.
TEST(IsaBios, InstallationStructure) {
    MachineImage image;
    make_machine(image);
    InstallStructure s;
    s.length = 32;
    image.write_mem(0xF0000, install_structure(s));  // too short
    s.length = 1;
    image.write_mem(0xF0030, install_structure(s));  // too short as well
    s.length = 33;
    Bytes bad_sum = install_structure(s);
    bad_sum[0x08] ^= 1;
    image.write_mem(0xF0060, bad_sum);
    Bytes wrong_signature = install_structure(s);
    wrong_signature[3] = 'p';
    wrong_signature[0x08] = checksum_byte(wrong_signature, 0x08);
    image.write_mem(0xF0090, wrong_signature);

    s.version = 0x1a;
    s.length = 0x21;
    s.control = 0x0003;
    s.event = 0x000F0120;
    s.real_offset = 0x1234;
    s.real_segment = 0xF000;
    s.prot_offset = 0x5678;
    s.prot_base = 0x000F0000;
    s.oem = 0x12;
    s.real_data = 0x0040;
    s.prot_data = 0x00000400;
    Bytes found = install_structure(s);
    image.write_mem(0xF00C0, found);
    s.oem = 0x99;
    image.write_mem(0xF0100, install_structure(s));  // a later one is not looked at

    char checksum[64];
    snprintf(checksum, sizeof checksum, "\tChecksum:         0x%02x\n", found[0x08]);
    RunResult r = run_on(image, "kip", {"-v", "isa"});
    EXPECT_EQ(r.out, isa_header() + empty_bus +
                         "    Inst Check:  0xf00c0\n"
                         "\tSignature:        $PnP\n"
                         "\tRev:              1.10\n"
                         "\tLength:           33 bytes\n"
                         "\tControl:          0x0003    Asynchronous and poll event notification\n" +
                         checksum +
                         "\tEvent:            0xf0120\n"
                         "\tOEM:              0x0012\n"
                         "\t16 bit Real mode\n"
                         "\t    Text:         0xf000:1234\n"
                         "\t    Data:         0x0040:0000\n"
                         "\t16 bit Prot mode\n"
                         "\t    Text:         0xf0000:5678\n"
                         "\t    Data:         0x0400:0000\n" +
                         no_devices);
    EXPECT_EQ(r.err, "");
}

TEST(IsaBios, EventNotificationAndLength) {
    struct Case {
        uint16_t control;
        uint8_t length;
        std::string lines;
    };
    const Case cases[] = {
        {0x0000, 33, "\tLength:           33 bytes\n\tControl:          0x0000    Event notification not supported\n"},
        {0x0001, 34, "\tLength:           34 bytes\n\tControl:          0x0001    Poll event notification\n"},
        {0x0002, 255, "\tLength:           255 bytes\n\tControl:          0x0002    Asynchronous event notification\n"},
        {0xfffc, 33, "\tLength:           33 bytes\n\tControl:          0xfffc    Event notification not supported\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        MachineImage image;
        make_machine(image);
        InstallStructure s;
        s.control = c.control;
        s.length = c.length;
        Bytes b = install_structure(s);
        image.write_mem(0xFFFF0, b);  // the last step of the search
        char checksum[64];
        snprintf(checksum, sizeof checksum, "\tChecksum:         0x%02x\n", b[0x08]);
        RunResult r = run_on(image, "kip", {"-v", "isa"});
        EXPECT_EQ(r.out, isa_header() + empty_bus +
                             "    Inst Check:  0xffff0\n"
                             "\tSignature:        $PnP\n"
                             "\tRev:              1.0\n" +
                             c.lines + checksum +
                             "\tEvent:            0x0000\n"
                             "\tOEM:              0x0000\n"
                             "\t16 bit Real mode\n"
                             "\t    Text:         0x0000:0000\n"
                             "\t    Data:         0x0000:0000\n"
                             "\t16 bit Prot mode\n"
                             "\t    Text:         0x0000:0000\n"
                             "\t    Data:         0x0000:0000\n" +
                             no_devices);
    }
}

// Physical memory that ends inside the BIOS area: every step whose 33 bytes
// are not all there gets its line in the report.
TEST(IsaBios, MemoryEndingInsideTheBiosArea) {
    MachineImage image;
    make_machine(image);
    image.set_mem_size(0xFFF00);
    RunResult r = run_on(image, "kip", {"-v", "isa"});
    // Steps 0xffee0 to 0xffff0 reach past 0xfff00.
    EXPECT_EQ(r.out, isa_header() + empty_bus + repeat("read_mem: Input/output error\n", 18) + no_devices);
    EXPECT_EQ(r.err, "");

    // A structure cut by the end of memory is not taken.
    InstallStructure s;
    image.write_mem(0xFFEF0, install_structure(s));
    image.set_mem_size(0xFFF10);
    r = run_on(image, "kip", {"-v", "isa"});
    EXPECT_EQ(r.out, isa_header() + empty_bus + repeat("read_mem: Input/output error\n", 17) + no_devices);
}

TEST(IsaBios, UnreadableMemory) {
    MachineImage image;
    stamp(image);
    image.machine["pnp"] = {{"type", 1}};
    image.save();
    RunResult r = run_on(image, "kip", {"-v", "isa"});
    EXPECT_EQ(r.out, isa_header() + empty_bus + repeat("read_mem: No such file or directory\n", 4096) + no_devices);
    EXPECT_EQ(r.err, "ERROR: Unable to open memory: No such file or directory\n");
    EXPECT_EQ(r.status, 0);
}

// The area is read at once; where that read ends early, the steps past its
// end are read one by one. A structure is found wherever it lies, and cut
// by the end of memory it is not.
TEST(IsaBios, StructureOnEitherSideOfWhereMemoryEnds) {
    struct Case {
        const char *what;
        uint64_t mem_size;
        uint32_t at;
        int short_reads;  // steps before the structure, or in all, that read short
        bool found;
    };
    const Case cases[] = {
        {"the last step, past the first megabyte", 0x110000, 0xFFFF0, 0, true},
        {"well before the end", 0xF8000, 0xF1000, 0, true},
        {"the last step whole", 0xF8000, 0xF7FD0, 0, true},
        {"cut by the end", 0xF8000, 0xF7FE0, 2050, false},
        {"a structure in full memory just below a cut one", 0xFFF10, 0xFFED0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MachineImage image;
        make_machine(image);
        image.set_mem_size(c.mem_size);
        InstallStructure s;
        image.write_mem(c.at, install_structure(s));
        image.set_mem_size(c.mem_size);
        RunResult r = run_on(image, "kip", {"-v", "isa"});
        const std::string reads = repeat("read_mem: Input/output error\n", c.short_reads);
        if (c.found) {
            char address[64];
            snprintf(address, sizeof address, "    Inst Check:  0x%.4x\n", c.at);
            EXPECT_EQ(r.out.substr(0, isa_header().size() + empty_bus.size() + reads.size()),
                      isa_header() + empty_bus + reads);
            EXPECT_NE(r.out.find(std::string(address) + "\tSignature:        $PnP\n"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, isa_header() + empty_bus + reads + no_devices);
        }
        EXPECT_EQ(r.err, "");
    }
}
