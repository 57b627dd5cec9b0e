// SPDX-License-Identifier: GPL-2.0-or-later
// The mp report against machine images: the floating structures of the
// three search areas, their configuration tables entry by entry, and the
// local APIC blocks read while bound to each processor.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/firmware.h"
#include "support/image.h"
#include "support/kernel_image.h"

using namespace tavotest;
using namespace tavotest::firmware;

namespace {

// Runs one report against a machine image and hands back its output, errors and exit status. The
// invocation holds only a pointer to the image, so the image must outlive the call. The defaults
// give "kip mp"; a test passes its own args for -v or another report name, and another program for
// "tavo" or "hasit".
RunResult run_mp(const MachineImage &image, std::vector<std::string> args = {"mp"}, const std::string &program = "kip") {
    Invocation inv;
    inv.program = program;
    inv.args = std::move(args);
    inv.image = &image;
    return run(inv);
}

// The text that a report in these tests starts with. It matches only if the image has kHost as its
// hostname and kEpoch as its time. The count line must bring its own newline, since what is added
// after it is the blank line that closes the heading.
std::string head(const char *count_line = "    There is one CPU on this system.\n") {
    return header("MP", kHost, kEpoch) + count_line + "\n";
}

// Formats one unsigned value for an expected text. The format must take exactly one unsigned
// argument, and its result is cut at 15 characters; the longest one used here, "0x%.8x", needs 10.
// The default gives two digits, as the floating structure's checksum is printed, while table
// fields pass "%x" for no padding.
std::string hex(unsigned v, const char *format = "%.2x") {
    char buf[16];
    snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A floating structure naming no table, for default configuration 5.
Bytes default_floating() { return mp_floating({.config_addr = 0, .feature1 = 5}); }

// Its printed block; only the address (with -v) and the checksum vary.
std::string default_block(const Bytes &fs, const std::string &verbose_addr = "") {
    // The checksum is read back from byte 10 of the structure itself, so the expected text follows
    // whatever mp_floating computed. The verbose address is joined straight onto the title and so
    // must carry its own separator, as in ": 0x0009fc10". The block ends with the blank line that
    // closes a structure without a table.
    return "    Intel MPS hardware found:\n\n\tFloating Structure" + verbose_addr +
           "\n"
           "\t    signature:      \"_MP_\"\n"
           "\t    config_addr:    0x00000000\n"
           "\t    length:         1\n"
           "\t    spec_rev:       4     supported\n"
           "\t    checksum:       0x" +
           hex(fs[10]) +
           "\n"
           "\t    feature1:       0x05  Use default config #5\n"
           "\t    feature2:       0x00  Virtual Wire Mode\n\t\t\t\t  Shared Processor Clock Source\n"
           "\t    feature3:       0x00\n"
           "\t    feature4:       0x00\n"
           "\t    feature5:       0x00\n"
           "\n";
}

// The first lines of a structure that names the table at config.
std::string table_floating(const Bytes &fs, const std::string &config) {
    // Unlike default_block this ends without a blank line, because the header block that follows
    // starts with one of its own. A caller that expects no table, or has reached the end of the
    // table's entries, adds the closing newline itself. The config argument is the printed form,
    // with 0x and eight digits.
    return "    Intel MPS hardware found:\n\n\tFloating Structure\n"
           "\t    signature:      \"_MP_\"\n"
           "\t    config_addr:    " +
           config +
           "\n"
           "\t    length:         1\n"
           "\t    spec_rev:       4     supported\n"
           "\t    checksum:       0x" +
           hex(fs[10]) +
           "\n"
           "\t    feature1:       0x00  Configuration structure present\n"
           "\t    feature2:       0x00  Virtual Wire Mode\n\t\t\t\t  Shared Processor Clock Source\n"
           "\t    feature3:       0x00\n"
           "\t    feature4:       0x00\n"
           "\t    feature5:       0x00\n";
}

// The header block of a table built by MpTable with its default fields.
std::string table_header(const Bytes &t) {
    // Length and entry count are 16-bit little-endian fields at bytes 4 and 34, put together low
    // byte first: 0x8c and 0x00 give 0x8c. The shift binds tighter than the or, so no parentheses
    // are needed. Both are taken from the built bytes, so the text holds for a table of any number
    // of entries. This is the form without -v, which shows no addresses.
    return "\n\tHeader Structure\n"
           "\t    signature:      \"PCMP\"\n"
           "\t    length:         0x" +
           hex(t[4] | t[5] << 8, "%x") +
           "\n"
           "\t    spec_rev:       0x4\n"
           "\t    checksum:       0x" +
           hex(t[7], "%x") +
           "\n"
           "\t    oemid:          \"OEMCORP \"\n"
           "\t    productid       \"PRODUCT 1234\"\n"
           "\t    oem_addr:       0x0\n"
           "\t    oem_size:       0x0\n"
           "\t    entry_count:    0x" +
           hex(t[34] | t[35] << 8, "%x") +
           "\n"
           "\t    local_addr:     0xfee00000\n";
}

std::string bus_block(unsigned id, const char *type6) {
    // The type must be passed with its padding, six characters such as "ISA   ", because the
    // report prints the field at its full width. The id is printed without leading zeros, so bus
    // 16 shows as 0x10 and bus 3 as 0x3.
    return "\n\tBus Entry\n\t    bus_id:         0x" + hex(id, "%x") + "\n\t    bus:            \"" + type6 + "\"\n";
}

// A processor object whose local APIC page answers the given registers.
nlohmann::json with_lapic(std::initializer_list<std::pair<const char *, uint32_t>> regs) {
    // The keys are register offsets written as text, such as "0x30" for the version register.
    // Registers left out are read as zero, which the block expected for processor 2 in the local
    // APIC test relies on.
    nlohmann::json page = nlohmann::json::object();
    for (const auto &[offset, value] : regs) page[offset] = value;
    nlohmann::json cpu = nlohmann::json::object();
    cpu["lapic"] = page;
    return cpu;
}

size_t occurrences(const std::string &text, const std::string &what) {
    size_t n = 0;
    // The search goes on one character after each match, not after its end, so overlapping matches
    // would count separately. The title counted in these tests cannot overlap itself.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// With no structure in memory the report is its heading and the CPU count, with no error and
// status 0. The names "gpi" and "MP" must give the very same text as "mp", heading included.
TEST(MpReport, NothingFoundShowsTheCountOnly) {
    MachineImage image;
    basic_machine(image);
    for (const char *name : {"mp", "gpi", "MP"}) {
        SCOPED_TRACE(name);
        RunResult r = run_mp(image, {name});
        EXPECT_EQ(r.out, head());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // The same report asked for through the other program, where -r comes before its name.
    RunResult r = run_mp(image, {"-r", "mp"}, "tavo");
    EXPECT_EQ(r.out, head());
}

// The machine is described by hand instead of by basic_machine, so that there is no physical
// memory to open. The failure is reported on standard error only: the count of two CPUs is still
// printed and the status stays 0. The hostname and time must be set here because the heading shows
// them, and save() comes before the run so that the program sees these values.
TEST(MpReport, WithoutPhysicalMemoryTheHeaderAndCountOnly) {
    MachineImage image;
    image.machine["hostname"] = kHost;
    image.machine["time"] = kEpoch;
    image.machine["cpus"] = nlohmann::json::array({nlohmann::json::object(), nlohmann::json::object()});
    image.save();
    RunResult r = run_mp(image);
    EXPECT_EQ(r.out, head("    There are 2 CPUs on this system.\n"));
    EXPECT_EQ(r.err, "ERROR: Unable to open memory: No such file or directory\n");
    EXPECT_EQ(r.status, 0);
}

// Each case puts one structure at an edge of a search area. Segment 0x9FC0 stands for address
// 0x9FC00, so 0x9FC40 lies 0x40 into that area. The pointer block area is 1 KB long: from 0x7000
// its last 16-byte position is 0x7000 + 0x3F0 = 0x73F0. The BIOS area runs from 0xF0000 to
// 0xFFFFF, which makes 0xFFFF0 its last position.
TEST(MpReport, FoundInEachOfTheThreeAreas) {
    struct Case {
        const char *area;
        std::function<void(const MachineImage &)> setup;
        uint32_t address;
    } cases[] = {
        {"extended BIOS data area", [](const MachineImage &m) { ebda_segment(m, 0x9FC0); }, 0x9FC40},
        {"low-memory pointer block", [](const MachineImage &m) { low_memory_pointer(m, 0x7000); }, 0x73F0},
        // An area that runs past 4 GB is searched up to 4 GB, where memory here ends.
        {"pointer block area running past 4 GB",
         [](const MachineImage &m) {
             // One is widened to 64 bits before the shift, since 2^32 does not fit an int. The
             // area would run from 0xFFFFFE00 to 0x100000200, so an end computed in 32 bits would
             // wrap to 0x200, below the start, and the search would find nothing.
             m.set_mem_size(uint64_t{1} << 32);
             low_memory_pointer(m, 0xFFFFFE00);
         },
         0xFFFFFE00},
        {"last position below 4 GB",
         [](const MachineImage &m) {
             // The area's nominal end is 0xFFFFFC10 + 0x400 = 0x100000010, 16 bytes past 4 GB. The
             // last structure that fits starts at 0xFFFFFFF0 and ends exactly at 4 GB, so a search
             // that stops one position early would miss it.
             m.set_mem_size(uint64_t{1} << 32);
             low_memory_pointer(m, 0xFFFFFC10);
         },
         0xFFFFFFF0},
        {"last position of the BIOS area", [](const MachineImage &) {}, 0xFFFF0},
        {"first position of the BIOS area", [](const MachineImage &) {}, 0xF0000},
    };
    // The bytes do not depend on where they are placed, so one structure serves all the cases, and
    // only the address shown with -v differs between them.
    const Bytes fs = default_floating();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.area);
        MachineImage image;
        basic_machine(image);
        // The setup goes before the structure is written, so that memory has already grown to 4 GB
        // in the cases that write near its end. A fresh image for each case keeps one area's
        // pointer from leading the search to another's.
        c.setup(image);
        image.write_mem(c.address, fs);
        EXPECT_EQ(run_mp(image).out, head() + default_block(fs));
        EXPECT_EQ(run_mp(image, {"-v", "mp"}).out, head() + default_block(fs, ": " + hex(c.address, "0x%.8x")));
    }
}

// Three near misses in the BIOS area, each with a single flaw, so that each check is tested by
// itself: a wrong checksum, a wrong signature and a wrong alignment. They do not overlap, and if
// any one of them were accepted its block would show up after the heading.
TEST(MpReport, BadChecksumOrSignatureIsNotFound) {
    MachineImage image;
    basic_machine(image);
    image.write_mem(0xF0000, mp_floating({.feature1 = 5, .valid_sum = false}));
    Bytes wrong = default_floating();
    wrong[3] = ' ';
    // The signature now reads "_MP " instead of "_MP_". The checksum is computed again for the
    // changed bytes, otherwise the structure would be rejected for its sum and the signature check
    // would go untested.
    wrong[10] = checksum_byte(wrong, 10);
    image.write_mem(0xF0010, wrong);
    // Not on a 16-byte boundary.
    image.write_mem(0xF0028, default_floating());
    EXPECT_EQ(run_mp(image).out, head());
}

// Two structures in the same area are both printed, in address order, so the search does not end
// at its first hit. Between them they cover the two values of each flag in feature2: bit 7 chooses
// PIC Mode over Virtual Wire Mode, and bit 6 chooses multiple clock sources over a shared one.
TEST(MpReport, FloatingStructureFields) {
    MachineImage image;
    basic_machine(image);
    const Bytes fs = mp_floating(
        {.length = 2, .revision = 0, .feature2 = 0x80, .feature3 = 0x12, .feature4 = 0x34, .feature5 = 0xff});
    image.write_mem(0xF0000, fs);
    // Revision 1 is printed as supported and the 0 of the first structure as not supported, yet an
    // unsupported revision does not keep a structure from being shown.
    const Bytes other = mp_floating({.revision = 1, .feature2 = 0x40});
    image.write_mem(0xF0400, other);
    // With feature1 at 0 the report says that a configuration structure is present even though
    // config_addr is 0. No header block follows, only the blank line that ends each structure.
    EXPECT_EQ(run_mp(image).out, head() +
                                     "    Intel MPS hardware found:\n\n\tFloating Structure\n"
                                     "\t    signature:      \"_MP_\"\n"
                                     "\t    config_addr:    0x00000000\n"
                                     "\t    length:         2\n"
                                     "\t    spec_rev:       0     NOT supported\n"
                                     "\t    checksum:       0x" +
                                     hex(fs[10]) +
                                     "\n"
                                     "\t    feature1:       0x00  Configuration structure present\n"
                                     "\t    feature2:       0x80  PIC Mode\n\t\t\t\t  Shared Processor Clock Source\n"
                                     "\t    feature3:       0x12\n"
                                     "\t    feature4:       0x34\n"
                                     "\t    feature5:       0xff\n"
                                     "\n"
                                     "    Intel MPS hardware found:\n\n\tFloating Structure\n"
                                     "\t    signature:      \"_MP_\"\n"
                                     "\t    config_addr:    0x00000000\n"
                                     "\t    length:         1\n"
                                     "\t    spec_rev:       1     supported\n"
                                     "\t    checksum:       0x" +
                                     hex(other[10]) +
                                     "\n"
                                     "\t    feature1:       0x00  Configuration structure present\n"
                                     "\t    feature2:       0x40  Virtual Wire Mode\n\t\t\t\t  Multiple Processor Clock Sources\n"
                                     "\t    feature3:       0x00\n"
                                     "\t    feature4:       0x00\n"
                                     "\t    feature5:       0x00\n"
                                     "\n");
}

TEST(MpReport, SameStructureReachedTwiceIsPrintedOncePerReport) {
    MachineImage image;
    basic_machine(image);
    ebda_segment(image, 0x9FC0);
    // Segment 0x9FC0 and this pointer both lead to 0x9FC00, so the structure at 0x9FC10 is reached
    // through both areas. It must be recognized by its address the second time, or its block would
    // appear twice.
    low_memory_pointer(image, 0x9FC00);
    const Bytes fs = default_floating();
    image.write_mem(0x9FC10, fs);
    const std::string block = default_block(fs, ": 0x0009fc10");
    EXPECT_EQ(run_mp(image, {"-v", "mp"}).out, head() + block);
    // A new report starts a new list.
    EXPECT_EQ(run_mp(image, {"-v", "mp", "gpi"}).out, head() + block + head() + block);
}

// Covers each kind of entry in one table, with -v, so that the printed addresses also prove the
// step from entry to entry. The table's order is kept in the output, although the bus names used
// by the interrupts are collected from the whole table.
TEST(MpReport, VerboseTableEntryByEntryWithAddresses) {
    MachineImage image;
    basic_machine(image);
    MpTable t;
    // The values are chosen to tell the fields apart. Processor flags 3 mean usable and bootstrap,
    // 1 only usable; signature 0x0633 splits into family 6, model 3, stepping 3. Interrupt flags
    // hold polarity in bits 0-1 and trigger in bits 2-3, so 0x000A gives 2 for both. On a PCI bus,
    // source 0x0D is binary 01101: the low two bits, 1, are INT_B# and the rest is device 3.
    t.processor(0, 0x14, 3, 0x0633, 0xFBFF)
        .processor(1, 0x14, 1, 0x0652, 0x0201)
        .bus(0, "PCI")
        .ioapic(2, 0x11, 1, 0xFEC00000)
        .interrupt(3, 0, 0x000F, 0, 0x0D, 2, 0x13)
        .interrupt(3, 3, 0x0000, 1, 0x00, 2, 0x00)  // its bus comes later in the table
        .interrupt(3, 7, 0x0005, 9, 0x04, 2, 0x04)  // no such bus
        .interrupt(4, 1, 0x000A, 0, 0x00, 0xFF, 0x01)
        .bus(1, "ISA");
    // The header takes 44 bytes, a processor entry 20 and the others 8. The first entry is
    // therefore at 0x9002c, the next at 0x90040, the first bus at 0x90054, and the total is 44 + 2
    // x 20 + 7 x 8 = 140 = 0x8c bytes, the length expected below.
    const Bytes table = t.build();
    image.write_mem(0x90000, table);
    const Bytes fs = mp_floating({.config_addr = 0x90000, .feature2 = 0x80});
    image.write_mem(0xF5B30, fs);
    RunResult r = run_mp(image, {"-v", "mp"});
    // With -v the header's signature is also shown as a number: the bytes of "PCMP" read as a
    // little-endian word are 0x504d4350. An interrupt whose bus has no entry in the table, here
    // bus 9, gets an empty name after its number, and its source stays a plain number, as it does
    // on the ISA bus.
    EXPECT_EQ(r.out, head() +
                         "    Intel MPS hardware found:\n\n\tFloating Structure: 0x000f5b30\n"
                         "\t    signature:      \"_MP_\"\n"
                         "\t    config_addr:    0x00090000\n"
                         "\t    length:         1\n"
                         "\t    spec_rev:       4     supported\n"
                         "\t    checksum:       0x" +
                         hex(fs[10]) +
                         "\n"
                         "\t    feature1:       0x00  Configuration structure present\n"
                         "\t    feature2:       0x80  PIC Mode\n\t\t\t\t  Shared Processor Clock Source\n"
                         "\t    feature3:       0x00\n"
                         "\t    feature4:       0x00\n"
                         "\t    feature5:       0x00\n"
                         "\n\tHeader Structure:   0x00090000\n"
                         "\t    signature:      0x504d4350  \"PCMP\"\n"
                         "\t    length:         0x8c\n"
                         "\t    spec_rev:       0x4\n"
                         "\t    checksum:       0x" +
                         hex(table[7], "%x") +
                         "\n"
                         "\t    oemid:          \"OEMCORP \"\n"
                         "\t    productid       \"PRODUCT 1234\"\n"
                         "\t    oem_addr:       0x0\n"
                         "\t    oem_size:       0x0\n"
                         "\t    entry_count:    0x9\n"
                         "\t    local_addr:     0xfee00000\n"
                         "\n\tProcessor Entry:    0x0009002c\n"
                         "\t    local_id:       0x0\n"
                         "\t    local_version:  0x14\n"
                         "\t    usable:         1\n"
                         "\t    bootstrap:      1\n"
                         "\t    family:         6\n"
                         "\t    model:          3\n"
                         "\t    stepping:       3\n"
                         "\t    features:       0xfbff\n"
                         "\n\tProcessor Entry:    0x00090040\n"
                         "\t    local_id:       0x1\n"
                         "\t    local_version:  0x14\n"
                         "\t    usable:         1\n"
                         "\t    bootstrap:      0\n"
                         "\t    family:         6\n"
                         "\t    model:          5\n"
                         "\t    stepping:       2\n"
                         "\t    features:       0x0201\n"
                         "\n\tBus Entry:          0x00090054\n"
                         "\t    bus_id:         0x0\n"
                         "\t    bus:            \"PCI   \"\n"
                         "\n\tI/O Apic Entry:     0x0009005c\n"
                         "\t    io_id:          0x2\n"
                         "\t    io_version:     0x11\n"
                         "\t    usable:         1\n"
                         "\t    io_addr:        0xfec00000\n"
                         "\n\tInterrupt Entry:    0x00090064\n"
                         "\t    intr_type:      0x00  APIC Vectored\n"
                         "\t    polarity:       0x03  Active Low\n"
                         "\t    trigger:        0x03  Level\n"
                         "\t    source_bus:     0x00  PCI   \n"
                         "\t    source_irq:     0x0d  PCI INT_B#\n"
                         "\t\t\t\t  PCI DeviceNum 3\n"
                         "\t    apic_id:        0x02\n"
                         "\t    apic_pin:       0x13\n"
                         "\n\tInterrupt Entry:    0x0009006c\n"
                         "\t    intr_type:      0x03  External Vectored\n"
                         "\t    polarity:       0x00  Bus Default\n"
                         "\t    trigger:        0x00  Bus Default\n"
                         "\t    source_bus:     0x01  ISA   \n"
                         "\t    source_irq:     0x00\n"
                         "\t    apic_id:        0x02\n"
                         "\t    apic_pin:       0x00\n"
                         "\n\tInterrupt Entry:    0x00090074\n"
                         "\t    intr_type:      0x07  Unknown\n"
                         "\t    polarity:       0x01  Active High\n"
                         "\t    trigger:        0x01  Edge\n"
                         "\t    source_bus:     0x09  \n"
                         "\t    source_irq:     0x04\n"
                         "\t    apic_id:        0x02\n"
                         "\t    apic_pin:       0x04\n"
                         "\n\tLocal Interrupt:    0x0009007c\n"
                         "\t    intr_type:      0x01  NMI\n"
                         "\t    polarity:       0x02  Reserved\n"
                         "\t    trigger:        0x02  Reserved\n"
                         "\t    source_bus:     0x00  PCI   \n"
                         "\t    source_irq:     0x00  PCI INT_A#\n"
                         "\t\t\t\t  PCI DeviceNum 0\n"
                         "\t    apic_id:        0xff\n"
                         "\t    apic_pin:       0x01\n"
                         "\n\tBus Entry:          0x00090084\n"
                         "\t    bus_id:         0x1\n"
                         "\t    bus:            \"ISA   \"\n"
                         "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Bus names are kept from one table to the next within a report. The second table's interrupt on
// bus 0 is therefore decoded as PCI, although that table calls its own bus 0 EISA, and its
// interrupt on bus 1 is named ISA, although it has no bus 1 at all.
TEST(MpReport, SecondTableResolvesBusesAgainstBothTables) {
    MachineImage image;
    basic_machine(image);
    MpTable first;
    first.bus(0, "PCI").bus(1, "ISA").interrupt(3, 0, 0, 1, 0x04, 2, 0x04);
    MpTable second;
    // Its own bus 0 comes after the first table's: the first record wins.
    second.bus(0, "EISA").interrupt(3, 0, 0, 0, 0x0D, 2, 0x10).interrupt(3, 0, 0, 1, 0x04, 2, 0x04);
    const Bytes t1 = first.build(), t2 = second.build();
    image.write_mem(0x90000, t1);
    image.write_mem(0x91000, t2);
    // Puts the first structure in the extended BIOS data area and leaves the second in the BIOS
    // area. The data area is searched first, and the expected output depends on that order: with
    // the tables read the other way round, bus 0 would be EISA.
    ebda_segment(image, 0x9FC0);
    const Bytes fs1 = mp_floating({.config_addr = 0x90000});
    const Bytes fs2 = mp_floating({.config_addr = 0x91000});
    image.write_mem(0x9FC00, fs1);
    image.write_mem(0xF0020, fs2);
    // Both tables end with the same interrupt, bus 1, source 4, pin 4, so one text serves for
    // both. It is the proof that a name learned from the first table is still known in the second.
    const std::string isa_irq4 =
        "\n\tInterrupt Entry\n"
        "\t    intr_type:      0x00  APIC Vectored\n"
        "\t    polarity:       0x00  Bus Default\n"
        "\t    trigger:        0x00  Bus Default\n"
        "\t    source_bus:     0x01  ISA   \n"
        "\t    source_irq:     0x04\n"
        "\t    apic_id:        0x02\n"
        "\t    apic_pin:       0x04\n";
    // The bus entry itself is printed with the type the table gives it, EISA, while the interrupt
    // after it shows the recorded name, PCI. The lookup affects only the interrupt lines.
    EXPECT_EQ(run_mp(image).out, head() + table_floating(fs1, "0x00090000") + table_header(t1) +
                                     bus_block(0, "PCI   ") + bus_block(1, "ISA   ") + isa_irq4 + "\n" +
                                     table_floating(fs2, "0x00091000") + table_header(t2) + bus_block(0, "EISA  ") +
                                     "\n\tInterrupt Entry\n"
                                     "\t    intr_type:      0x00  APIC Vectored\n"
                                     "\t    polarity:       0x00  Bus Default\n"
                                     "\t    trigger:        0x00  Bus Default\n"
                                     "\t    source_bus:     0x00  PCI   \n"
                                     "\t    source_irq:     0x0d  PCI INT_B#\n"
                                     "\t\t\t\t  PCI DeviceNum 3\n"
                                     "\t    apic_id:        0x02\n"
                                     "\t    apic_pin:       0x10\n" +
                                     isa_irq4 + "\n");
}

// Address 0 is readable memory and holds a well-formed table here, so only the rule that this
// address stands for no table keeps it out of the report. The expected text is the same as for a
// structure with nothing at 0.
TEST(MpReport, TableAddressZeroWithDefaultConfigurationHasNoTable) {
    MachineImage image;
    basic_machine(image);
    // A table at 0 would be printed if the address were followed.
    image.write_mem(0, MpTable().bus(0, "ISA").build());
    const Bytes fs = default_floating();
    image.write_mem(0xF0000, fs);
    EXPECT_EQ(run_mp(image).out, head() + default_block(fs));
}

TEST(MpReport, UnknownEntryTypeEndsTheWalk) {
    MachineImage image;
    basic_machine(image);
    MpTable t;
    // An entry's size follows from its type, so past the unknown type 7 there is no way to tell
    // where the next entry starts. The I/O APIC entry after it must not appear, while the
    // processor and the bus before it do. Signature 0x0543 gives family 5, model 4, stepping 3.
    t.processor(0, 0x11, 1, 0x0543, 0x1BF).bus(3, "ISA").raw(bytes({7, 0, 0, 0, 0, 0, 0, 0})).ioapic(1, 1, 1, 0xFEC00000);
    const Bytes table = t.build();
    image.write_mem(0x90000, table);
    const Bytes fs = mp_floating({.config_addr = 0x90000});
    image.write_mem(0xF0000, fs);
    // The report still ends in its usual blank line after the last entry shown, and nothing in the
    // output mentions the entry at which it stopped.
    EXPECT_EQ(run_mp(image).out, head() + table_floating(fs, "0x00090000") + table_header(table) +
                                     "\n\tProcessor Entry\n"
                                     "\t    local_id:       0x0\n"
                                     "\t    local_version:  0x11\n"
                                     "\t    usable:         1\n"
                                     "\t    bootstrap:      0\n"
                                     "\t    family:         5\n"
                                     "\t    model:          4\n"
                                     "\t    stepping:       3\n"
                                     "\t    features:       0x01bf\n" +
                                     bus_block(3, "ISA   ") + "\n");
}

// There are 16 records for bus names, and ids 0 to 16 make 17 buses. The last one is printed as an
// entry like the others but finds no free record, so an interrupt that refers to it has no name to
// show.
TEST(MpReport, SeventeenthBusIsPrintedButNeverNamed) {
    MachineImage image;
    basic_machine(image);
    MpTable t;
    for (unsigned id = 0; id < 17; ++id) t.bus(static_cast<uint8_t>(id), "ISA");
    // One interrupt on each side of the limit: bus 15 takes the sixteenth record and is named, bus
    // 16 comes one too late and shows only 0x10.
    t.interrupt(3, 0, 0, 15, 0x05, 2, 0x05).interrupt(3, 0, 0, 16, 0x06, 2, 0x06);
    const Bytes table = t.build();
    image.write_mem(0x90000, table);
    const Bytes fs = mp_floating({.config_addr = 0x90000});
    image.write_mem(0xF0000, fs);
    std::string expected = head() + table_floating(fs, "0x00090000") + table_header(table);
    for (unsigned id = 0; id < 17; ++id) expected += bus_block(id, "ISA   ");
    expected +=
        "\n\tInterrupt Entry\n"
        "\t    intr_type:      0x00  APIC Vectored\n"
        "\t    polarity:       0x00  Bus Default\n"
        "\t    trigger:        0x00  Bus Default\n"
        "\t    source_bus:     0x0f  ISA   \n"
        "\t    source_irq:     0x05\n"
        "\t    apic_id:        0x02\n"
        "\t    apic_pin:       0x05\n"
        "\n\tInterrupt Entry\n"
        "\t    intr_type:      0x00  APIC Vectored\n"
        "\t    polarity:       0x00  Bus Default\n"
        "\t    trigger:        0x00  Bus Default\n"
        "\t    source_bus:     0x10  \n"
        "\t    source_irq:     0x06\n"
        "\t    apic_id:        0x02\n"
        "\t    apic_pin:       0x06\n"
        "\n";
    EXPECT_EQ(run_mp(image).out, expected);
}

// Both interrupts carry the same source, 0x0D, so the difference in their output comes from the
// bus record alone. Without a name, bus 4 is not known to be PCI and the source is not split into
// pin and device.
TEST(MpReport, PciBusWithoutRecordGetsThePlainIrqLine) {
    MachineImage image;
    basic_machine(image);
    MpTable t;
    // A bus whose type begins with NUL leaves its record free: the PCI bus
    // after it takes that record, so bus 4 has no name.
    t.bus_raw(4, bytes({0, 'S', 'A'})).bus(5, "PCI").interrupt(3, 0, 0, 4, 0x0D, 2, 1).interrupt(3, 0, 0, 5, 0x0D, 2, 1);
    const Bytes table = t.build();
    image.write_mem(0x90000, table);
    const Bytes fs = mp_floating({.config_addr = 0x90000});
    image.write_mem(0xF0000, fs);
    RunResult r = run_mp(image);
    // The newline straight after 0x0d is what this search is about: a decoded source would
    // continue with the PCI pin on the same line.
    EXPECT_NE(r.out.find("\t    source_bus:     0x04  \n\t    source_irq:     0x0d\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\t    source_bus:     0x05  PCI   \n\t    source_irq:     0x0d  PCI INT_B#\n"),
              std::string::npos)
        << r.out;
}

TEST(MpReport, TableAtTheEndOfPhysicalMemoryShowsOnlyTheFloatingStructure) {
    MachineImage image;
    basic_machine(image);
    // The table is only 44 + 8 = 52 bytes long and fits, but it starts 2 KB before the end of the
    // 1 MB of memory. A read of 4096 bytes from here would run to 0x100800, past that end, and
    // then not even the header is shown.
    image.write_mem(0xFF800, MpTable().bus(0, "ISA").build());
    const Bytes fs = mp_floating({.config_addr = 0xFF800});
    image.write_mem(0xF0000, fs);
    // The newline added here is the one that closes the structure, since table_floating leaves it
    // to the entries that would otherwise follow.
    EXPECT_EQ(run_mp(image).out, head() + table_floating(fs, "0x000ff800") + "\n");
}

TEST(MpReport, EntryCountPastTheBytesReadStopsAtTheLastEntryThatFits) {
    MachineImage image;
    basic_machine(image);
    MpTable t;
    // The count is set by hand while no entry is added, so the header promises far more than the
    // table holds. Type 0 is a processor entry, which is why zeroed memory passes for a long run
    // of them.
    t.entry_count = 1000;  // the zeros after the header read as processor entries
    const Bytes table = t.build();
    image.write_mem(0x80000, table);
    image.write_mem(0xF0000, mp_floating({.config_addr = 0x80000}));
    RunResult r = run_mp(image, {"-v", "mp"});
    // 44 + 202 x 20 = 4084 bytes; a 203rd entry would reach past 4096.
    EXPECT_EQ(occurrences(r.out, "\n\tProcessor Entry"), 202u);
    // The last entry is number 201 counting from 0, at 0x80000 + 44 + 201 x 20 = 0x80fe0. It ends
    // at offset 4084, and the 12 bytes left are too few for another.
    EXPECT_NE(r.out.find("\n\tProcessor Entry:    0x00080fe0\n"), std::string::npos);
    // The text compared is 29 characters long, the length of the tail cut from the output, so the
    // two numbers must change together. It shows that the last entry is printed whole and is
    // followed by the closing blank line.
    EXPECT_EQ(r.out.substr(r.out.size() - 29), "\t    features:       0x0000\n\n");
    EXPECT_EQ(r.status, 0);
}

TEST(MpReport, LocalApicBlocksOfEachReadableProcessor) {
    MachineImage image;
    basic_machine(image);
    nlohmann::json distinct = nlohmann::json::object();
    // Each register's value contains its own offset, such as 0xa0000320 at 0x320, so a printed
    // value tells which register it was read from and any mix-up shows. The key is written by hex
    // in the same form that with_lapic uses.
    for (unsigned off = 0; off < 0x400; off += 0x10) distinct[hex(off, "0x%x")] = 0xA0000000u | off;
    nlohmann::json cpus = nlohmann::json::array();
    nlohmann::json first = nlohmann::json::object();
    first["lapic"] = distinct;
    cpus.push_back(first);
    cpus.push_back(with_lapic({{"0x20", 0x01000000u}, {"0x30", 0xFFFFFFFFu}}));   // no APIC answered
    // The register at 0x110 holds vectors 32 to 63, so bit 17 (0x00020000) is 32 + 17 = 49 = 0x31.
    // It tests the word order of the 256-bit fields, which are printed from the highest register
    // down.
    cpus.push_back(with_lapic({{"0x30", 0x00050014u}, {"0x110", 0x00020000u}}));  // vector 0x31 in service
    cpus.push_back(nlohmann::json::object());                                  // reads dev/mem, which ends at 1 MB
    cpus.push_back(with_lapic({{"0x20", 0x04000000u}}));                         // version 0
    image.machine["cpus"] = cpus;
    // The count is one more than the processors described, and the heading follows it: 6 CPUs. The
    // report must pass over the processor that cannot be bound and still end normally.
    image.machine["num_cpu"] = 6;  // processor 5 cannot be bound
    image.save();
    const Bytes fs = default_floating();
    image.write_mem(0xF0000, fs);
    RunResult r = run_mp(image);
    // Only processors 0 and 2 get a block. A version register of all ones or of zero means no APIC
    // to show, and the processors that cannot be read or bound are left out as well. Blocks keep
    // the processor's own number, so 2 follows 0.
    EXPECT_EQ(r.out, head("    There are 6 CPUs on this system.\n") + default_block(fs) +
                         "\n    Local APIC 0\n"
                         "\tAPIC ID:           0xa0000020\n"
                         "\tAPIC Version:      0xa0000030\n"
                         "\tTask Priority:     0xa0000080\n"
                         "\tArb Priority:      0xa0000090\n"
                         "\tProc Priority:     0xa00000a0\n"
                         "\tRemote Read:       0xa00000c0\n"
                         "\tLogical Dest:      0xa00000d0\n"
                         "\tDest Format:       0xa00000e0\n"
                         "\tSpurious Int Vect: 0xa00000f0\n"
                         "\tIn-Service:        0xa0000170a0000160a0000150a0000140\n"
                         "\t                   0xa0000130a0000120a0000110a0000100\n"
                         "\tInterrupt Req:     0xa0000270a0000260a0000250a0000240\n"
                         "\t                   0xa0000230a0000220a0000210a0000200\n"
                         "\tTrigger Mode:      0xa00001f0a00001e0a00001d0a00001c0\n"
                         "\t                   0xa00001b0a00001a0a0000190a0000180\n"
                         "\tError Status:      0xa0000280\n"
                         "\tInterrupt Command: 0xa0000310a0000300\n"
                         "\tTimer:             0xa0000320\n"
                         "\tLint0:             0xa0000350\n"
                         "\tLint1:             0xa0000360\n"
                         "\tError:             0xa0000370\n"
                         "\tInitial Count:     0xa0000380\n"
                         "\tCurrent Count:     0xa0000390\n"
                         "\tTimer Divide Conf: 0xa00003e0\n"
                         "\n    Local APIC 2\n"
                         "\tAPIC ID:           0x00000000\n"
                         "\tAPIC Version:      0x00050014\n"
                         "\tTask Priority:     0x00000000\n"
                         "\tArb Priority:      0x00000000\n"
                         "\tProc Priority:     0x00000000\n"
                         "\tRemote Read:       0x00000000\n"
                         "\tLogical Dest:      0x00000000\n"
                         "\tDest Format:       0x00000000\n"
                         "\tSpurious Int Vect: 0x00000000\n"
                         "\tIn-Service:        0x00000000000000000000000000000000\n"
                         "\t                   0x00000000000000000002000000000000\n"
                         "\tInterrupt Req:     0x00000000000000000000000000000000\n"
                         "\t                   0x00000000000000000000000000000000\n"
                         "\tTrigger Mode:      0x00000000000000000000000000000000\n"
                         "\t                   0x00000000000000000000000000000000\n"
                         "\tError Status:      0x00000000\n"
                         "\tInterrupt Command: 0x0000000000000000\n"
                         "\tTimer:             0x00000000\n"
                         "\tLint0:             0x00000000\n"
                         "\tLint1:             0x00000000\n"
                         "\tError:             0x00000000\n"
                         "\tInitial Count:     0x00000000\n"
                         "\tCurrent Count:     0x00000000\n"
                         "\tTimer Divide Conf: 0x00000000\n");
    // Skipping four of the six processors is not an error: nothing is said about them and the
    // status is 0.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// The processor described here answers with the same version value that earns processor 2 a block
// in the test before, so the count is what keeps the block away. The heading still says one CPU
// for both 0 and -1.
TEST(MpReport, NoApicBlockWhenTheProcessorCountIsBelowOne) {
    for (int count : {0, -1}) {
        SCOPED_TRACE(count);
        MachineImage image;
        basic_machine(image);
        image.machine["cpus"] = nlohmann::json::array({with_lapic({{"0x30", 0x00050014u}})});
        image.machine["num_cpu"] = count;
        image.save();
        EXPECT_EQ(run_mp(image).out, head());
    }
}

// With "hasit" the report name becomes a yes or no question, answered by the exit status: 0 for
// yes, 19 for no. The answer depends on a symbol named exactly mpswp in the kernel image; a longer
// name that merely starts with it does not count.
TEST(MpReport, PresenceAnswersWhetherTheKernelIsMultiprocessor) {
    struct Case {
        std::vector<KernelSymbol> symbols;
        int status;
        const char *answer;
    } cases[] = {
        {{{"mpswp", 0xC0100000}}, 0, "Sure do! :-)\n"},
        {{{"mpswp_other", 0xC0100000}}, 19, "Nope! :-(\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        MachineImage image;
        basic_machine(image);
        write_kernel_image(image / "unix", c.symbols);
        for (const char *name : {"mp", "gpi"}) {
            RunResult r = run_mp(image, {name}, "hasit");
            EXPECT_EQ(r.status, c.status);
            // Without -v the answer is in the status alone; the words come only with -v, and the
            // status must be the same either way.
            EXPECT_EQ(r.out, "");
            r = run_mp(image, {"-v", name}, "hasit");
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.out, c.answer);
        }
    }
    // Without a kernel image there is no symbol to look up, and the answer is no, with the same
    // status as for a kernel that lacks the symbol.
    MachineImage bare;  // no kernel image at all
    basic_machine(bare);
    EXPECT_EQ(run_mp(bare, {"mp"}, "hasit").status, 19);
}
