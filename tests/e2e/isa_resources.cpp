// SPDX-License-Identifier: GPL-2.0-or-later
// The resource decoder through the ISA Plug-and-Play report: every tag type
// with its fields, the reserved types, the nesting of logical devices and
// dependent functions, and the current settings of each logical device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image.h"
#include "support/pnp.h"

using namespace tavotest;
using namespace tavotest::pnp;
using nlohmann::json;

namespace {

// Builds nodes from raw tag bytes and register values, runs the report on them and compares the
// decoded text. The first part sends a single node holding all the tag types through the decoder
// twice, without and with -v, and takes both expected texts from one table. The second part uses
// two hand-made nodes, whose logical devices, dependent functions, registers and activity flags
// show how the report indents and numbers its entries. The last test reads the register dump that
// -X writes to standard error. A tag's position in its node is the resource number in the report,
// so adding or moving a tag changes the expected text after it.
std::string isa_header() { return header("ISA Plug-and-Play", host, epoch); }

void make_machine(MachineImage &image, const json &nodes) {
    stamp(image);
    image.set_mem_size(0x110000);
    // The nodes must come as a JSON array, even a single one, so the callers spell out
    // json::array.
    image.machine["pnp"] = {{"type", 1}, {"nodes", nodes}};
    image.save();
}

// Joins the tags in order into the one run of bytes that the checksum is worked out over.
Bytes concat(const std::vector<Bytes> &tags) {
    Bytes all;
    for (const Bytes &t : tags) all.insert(all.end(), t.begin(), t.end());
    return all;
}

// Adds no terminating zero; a caller that needs one appends it.
Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One tag of every type, reserved ones among them, outside any logical device.
std::vector<Bytes> every_tag() {
    // The zero ends the string for the report, which prints only "Serial Port". The bytes after it
    // still belong to the tag and show in the raw data: 3 header bytes, 11 of text, the zero and 4
    // more make the length of 19.
    Bytes ansi = text_bytes("Serial Port");
    ansi.push_back(0);
    for (uint8_t b : text_bytes("junk")) ansi.push_back(b);
    // The number beside each tag is its resource number; reserved tags take one too, although they
    // print nothing. A small tag has one header byte, with the type above a 3-bit length: type 1
    // with 2 bytes gives 0x0a. A large tag has three, 0x80 plus the type and then the length, low
    // byte first: type 1 with 9 bytes gives 0x81 0x09 0x00.
    std::vector<Bytes> tags = {
        small_tag(1, {0x10, 0x07}),                                // 0 version
        small_tag(0, {}),                                          // 1 reserved
        small_tag(3, eisa_id("PNP0C02")),                          // 2 compatible ID
        small_tag(4, {0x38, 0x80}),                                // 3 IRQ, default trigger
        small_tag(4, {0x00, 0x02, 0x0f}),                          // 4 IRQ, every trigger
        small_tag(4, {0x00, 0x00, 0x00}),                          // 5 IRQ, nothing
        small_tag(5, {0x0a, 0x3d}),                                // 6 DMA
        small_tag(5, {0x00, 0x63}),                                // 7 DMA
        small_tag(10, {0x01}),                                     // 8 reserved
        small_tag(8, {0x01, 0xf8, 0x03, 0xf8, 0x03, 0x01, 0x08}),  // 9 I/O, one place
        small_tag(8, {0x00, 0x00, 0x01, 0xf8, 0x03, 0x08, 0x01}),  // 10 I/O, a range
        small_tag(8, {0x01, 0x20, 0x02, 0x20, 0x02, 0x10, 0x01}),  // 11 I/O, one place, aligned
        small_tag(9, {0x60, 0x00, 0x01}),                          // 12 fixed I/O
        small_tag(14, {0x01, 0x02, 0x03}),                         // 13 vendor defined
        large_tag(1, {0x59, 0x00, 0x0c, 0xff, 0x0d, 0x00, 0x00, 0x80, 0x00}),  // 14 memory range
        large_tag(2, ansi),                                                    // 15 ANSI ID
        large_tag(3, {0x09, 0x04, 0x61, 0x00}),                                // 16 Unicode ID
        large_tag(4, {0xaa, 0x55}),                                            // 17 vendor defined
        large_tag(5, {0x3e, 0x00, 0x00, 0xc0, 0xfe, 0xff, 0xff, 0xdf, 0xfe, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
                      0x10, 0x00}),                                            // 18 32-bit range
        large_tag(6, {0x08, 0x00, 0x00, 0xfe, 0xff, 0x00, 0x00, 0x02, 0x00}),  // 19 32-bit fixed
        large_tag(0x7f, {0x01}),                                               // 20 reserved
        large_tag(0, {}),                                                      // 21 reserved
    };
    Bytes end = {0x79, 0x00};
    Bytes all = concat(tags);
    all.insert(all.end(), end.begin(), end.end());
    // The sum covers everything up to and including the 0x79 but not the checksum byte itself,
    // hence the size less one. It has to come after all other tags are joined; changing a tag then
    // needs no change here, and the node still adds up to 0.
    end[1] = checksum_byte(all, all.size() - 1);
    tags.push_back(end);  // 22
    return tags;
}

// The expected text of every_tag(), resource by resource: the lines only -v
// adds (type, length, raw data, the raw ID), then the lines of every run.
struct TagText {
    // The position in every_tag(), not in this table: 1, 8, 20 and 21 are missing because those
    // tags are reserved.
    int index;
    const char *name;
    // Goes between the heading and the body, and is left out without -v.
    const char *verbose;
    // Empty for vendor defined tags, which have nothing to show beyond their raw data.
    const char *body;
};

// IRQ and DMA masks have one bit per line: 0x38 0x80 sets bits 3, 4, 5 and 15. A port descriptor
// with equal limits prints one address and its range, 0x03f8 + 8 - 1 = 0x03ff; an alignment of 1
// prints no line. Tag 14 counts in units of 256 bytes: 0x0c00 gives 0x000c0000, length 0x0080
// gives 32768, and alignment 0 stands for 0x010000. Tag 18 holds plain 32-bit values. Tag 19
// reaches the very top of the address space: 0xfffe0000 + 0x00020000 - 1 = 0xffffffff.
const TagText every_tag_text[] = {
    {0, "Plug-and-Play version",
         "\tResource type:    small\n"
         "\tResource length:  3\n"
         "\tRaw data:         0x0a 0x10 0x07\n",
         "\tVersion:          1.0\n"
         "\tVendor specific:  0x07\n"},
    {2, "Compatible device ID",
         "\tResource type:    small\n"
         "\tResource length:  5\n"
         "\tRaw data:         0x1c 0x41 0xd0 0x0c 0x02\n"
         "\tID:               0x41 0xd0 0x0c 0x02   0x020cd041\n",
         "\tCfg file:         !PNP0C02.CFG\n"
         "\tVendor:           PNP\n"
         "\tProduct:          0x0c0\n"},
    {3, "IRQ format",
         "\tResource type:    small\n"
         "\tResource length:  3\n"
         "\tRaw data:         0x22 0x38 0x80\n",
         "\tIRQ:              3, 4, 5, 15\n"
         "\tTrigger:          Default - High true, Edge sensitive\n"},
    {4, "IRQ format",
         "\tResource type:    small\n"
         "\tResource length:  4\n"
         "\tRaw data:         0x23 0x00 0x02 0x0f\n",
         "\tIRQ:              9\n"
         "\tTrigger:          Low true, Level sensitive\n"
         "\t                  High true, Level sensitive\n"
         "\t                  Low true, Edge sensitive\n"
         "\t                  High true, Edge sensitive\n"},
    {5, "IRQ format",
         "\tResource type:    small\n"
         "\tResource length:  4\n"
         "\tRaw data:         0x23 0x00 0x00 0x00\n",
         "\tIRQ:              none\n"
         "\tTrigger:          "},
    {6, "DMA format",
         "\tResource type:    small\n"
         "\tResource length:  3\n"
         "\tRaw data:         0x2a 0x0a 0x3d\n",
         "\tDMA:              1, 3\n"
         "\tChannel speed:    EISA DMA type A\n"
         "\tWord mode:        Yes\n"
         "\tByte mode:        Yes\n"
         "\tBus master:       Yes\n"
         "\tPreferred mode:   8 and 16-bit\n"},
    {7, "DMA format",
         "\tResource type:    small\n"
         "\tResource length:  3\n"
         "\tRaw data:         0x2a 0x00 0x63\n",
         "\tDMA:              none\n"
         "\tChannel speed:    Type F\n"
         "\tWord mode:        No\n"
         "\tByte mode:        No\n"
         "\tBus master:       No\n"
         "\tPreferred mode:   reserved\n"},
    {9, "I/O port descriptor",
         "\tResource type:    small\n"
         "\tResource length:  8\n"
         "\tRaw data:         0x47 0x01 0xf8 0x03 0xf8 0x03 0x01 0x08\n",
         "\t16 bit address:   Yes\n"
         "\tAddress:          0x03f8\n"
         "\tRange length:     8 bytes\t0x03f8-0x03ff\n"},
    {10, "I/O port descriptor",
         "\tResource type:    small\n"
         "\tResource length:  8\n"
         "\tRaw data:         0x47 0x00 0x00 0x01 0xf8 0x03 0x08 0x01\n",
         "\t16 bit address:   No\n"
         "\tAddress range:    0x0100-0x03f8\n"
         "\tBase alignment:   8 bytes\n"
         "\tRange length:     1 byte\n"},
    {11, "I/O port descriptor",
         "\tResource type:    small\n"
         "\tResource length:  8\n"
         "\tRaw data:         0x47 0x01 0x20 0x02 0x20 0x02 0x10 0x01\n",
         "\t16 bit address:   Yes\n"
         "\tAddress:          0x0220\n"
         "\tBase alignment:   16 bytes\n"
         "\tRange length:     1 byte\t0x0220-0x0220\n"},
    {12, "Fixed I/O port descriptor",
         "\tResource type:    small\n"
         "\tResource length:  4\n"
         "\tRaw data:         0x4b 0x60 0x00 0x01\n",
         "\tAddress:          0x0060-0x0060\n"},
    {13, "Vendor defined",
         "\tResource type:    small\n"
         "\tResource length:  4\n"
         "\tRaw data:         0x73 0x01 0x02 0x03\n",
         ""},
    {14, "Memory range",
         "\tResource type:    large\n"
         "\tResource length:  12\n"
         "\tRaw data:         0x81 0x09 0x00 0x59 0x00 0x0c 0xff 0x0d\n"
         "\t                  0x00 0x00 0x80 0x00\n",
         "\tExpansion ROM:    Yes\n"
         "\tShadowable:       No\n"
         "\tControl:          reserved\n"
         "\tSupport:          decode supports range length\n"
         "\tCache:            non-cacheable\n"
         "\tWrite:            writeable\n"
         "\tMinimum base:     0x000c0000\n"
         "\tMaximum base:     0x000dff00\n"
         "\tBase allignment   0x010000\n"
         "\tLength:           32768\n"},
    {15, "ANSI ID string",
         "\tResource type:    large\n"
         "\tResource length:  19\n"
         "\tRaw data:         0x82 0x10 0x00 0x53 0x65 0x72 0x69 0x61\n"
         "\t                  0x6c 0x20 0x50 0x6f 0x72 0x74 0x00 0x6a\n"
         "\t                  0x75 0x6e 0x6b\n",
         "\tANSI ID:          Serial Port\n"},
    {16, "Unicode ID string",
         "\tResource type:    large\n"
         "\tResource length:  7\n"
         "\tRaw data:         0x83 0x04 0x00 0x09 0x04 0x61 0x00\n",
         "\tCountry:          0x0409\n"},
    {17, "Vendor defined",
         "\tResource type:    large\n"
         "\tResource length:  5\n"
         "\tRaw data:         0x84 0x02 0x00 0xaa 0x55\n",
         ""},
    {18, "32-bit Memory range",
         "\tResource type:    large\n"
         "\tResource length:  20\n"
         "\tRaw data:         0x85 0x11 0x00 0x3e 0x00 0x00 0xc0 0xfe\n"
         "\t                  0xff 0xff 0xdf 0xfe 0x00 0x10 0x00 0x00\n"
         "\t                  0x00 0x00 0x10 0x00\n",
         "\tExpansion ROM:    No\n"
         "\tShadowable:       Yes\n"
         "\tControl:          32-bit memory\n"
         "\tSupport:          decode supports high address\n"
         "\tCache:            read cacheable, write-through\n"
         "\tWrite:            non-writeable (ROM)\n"
         "\tMinimum base:     0xfec00000\n"
         "\tMaximum base:     0xfedfffff\n"
         "\tBase allignment   0x00001000\n"
         "\tLength:           1048576\n"},
    {19, "32-bit Fixed Memory",
         "\tResource type:    large\n"
         "\tResource length:  12\n"
         "\tRaw data:         0x86 0x09 0x00 0x08 0x00 0x00 0xfe 0xff\n"
         "\t                  0x00 0x00 0x02 0x00\n",
         "\tExpansion ROM:    No\n"
         "\tShadowable:       No\n"
         "\tControl:          16-bit memory\n"
         "\tSupport:          decode supports range length\n"
         "\tCache:            non-cacheable\n"
         "\tWrite:            non-writeable (ROM)\n"
         "\tAddress:          0xfffe0000 - 0xffffffff\n"},
};

// The size is the sum of all tag bytes, headers included. The 23 resources are the 18 in the
// table, the end tag and the 4 reserved tags, so both numbers must follow any change to
// every_tag().
const NodeText every_tag_node = {.cfg = "!PNP0C01.CFG",
                                 .vendor = "PNP",
                                 .product = "0x0c0",
                                 .id_line = "0x41 0xd0 0x0c 0x01   0x010cd041",
                                 .size = 144,
                                 .resources = 23};

// The checksum is passed in because every_tag() computes it; the end tag's text is therefore built
// here and is not part of the table.
std::string every_tag_expected(bool verbose, uint8_t end_checksum) {
    std::string text = isa_header() + bus_lines("BIOS", 1, 0) + node_lines(every_tag_node, verbose);
    for (const TagText &t : every_tag_text) text += resource_heading(t.index, t.name) + (verbose ? t.verbose : "") + t.body;
    text += end_tag_lines(22, end_checksum, verbose);
    if (verbose) text += totals(144, "0x00  correct");
    return text;
}

void check_every_tag(const std::vector<std::string> &args, bool verbose) {
    std::vector<Bytes> tags = every_tag();
    MachineImage image;
    make_machine(image, json::array({node("PNP0C01", tags)}));
    RunResult r = run_on(image, "kip", args);
    // The end tag is the last one in the list, so its second byte is the checksum to expect.
    EXPECT_EQ(r.out, every_tag_expected(verbose, tags.back()[1]));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace

// The reserved types (1, 8, 20, 21) print nothing, not even a heading.
TEST(IsaResources, EveryTagType) { check_every_tag({"isa"}, false); }

TEST(IsaResources, EveryTagTypeVerbose) { check_every_tag({"-v", "isa"}, true); }

namespace {

// Two logical devices, the first with two dependent functions, and the
// registers and activity the driver gives for each.
json nested_node() {
    // The flags byte of device 0 has bit 0 set, which reads as boot support. Device 1 has one byte
    // more, and only then does the line for 0x38-0x3f appear. The functions cover a missing
    // priority byte, which means the default, then priority 1, and 7, which is undefined. Tag 6
    // comes after the end of the dependent functions and before the next device.
    json n = node("PNP0501", {
                                 small_tag(2, {0x41, 0xd0, 0x05, 0x01, 0x81}),                    // 0 device 0
                                 small_tag(4, {0x18, 0x00}),                                      // 1
                                 small_tag(6, {}),                                                // 2 function 0
                                 small_tag(8, {0x01, 0xf8, 0x03, 0xf8, 0x03, 0x01, 0x08}),        // 3
                                 small_tag(6, {0x01}),                                            // 4 function 1
                                 small_tag(7, {}),                                                // 5
                                 small_tag(9, {0x60, 0x00, 0x01}),                                // 6
                                 small_tag(2, {0x41, 0xd0, 0x05, 0x10, 0x00, 0x05}),              // 7 device 1
                                 small_tag(6, {0x07}),                                            // 8 function 0
                                 {0x79, 0x00},                                                    // 9
                             });
    // One entry per logical device, in order; the null gives device 1 no "Current settings" at
    // all. Multi-byte values have the high byte first: 0x60 and 0x61 make port 0x03f8. Of a DMA
    // register the low three bits count, so 0xf9 is channel 1 and 0xfc is 4, no channel. Bit 0 of
    // a memory control byte tells whether the bytes after it are a limit (1) or a length (0), and
    // the two bits above it give the width.
    n["registers"] = json::array({
        registers({
            {0x70, 4}, {0x71, 2},                                      // IRQ 4, high, edge
            {0x72, 11}, {0x73, 1},                                     // IRQ 11, low, level
            {0x74, 0xf9}, {0x75, 0xfc},                                // DMA 1; none
            {0x60, 0x03}, {0x61, 0xf8}, {0x6e, 0x02}, {0x6f, 0x20},    // I/O 0 and 7
            {0x40, 0x0c}, {0x41, 0x80}, {0x42, 0x02}, {0x43, 0x00}, {0x44, 0x40},  // 24-bit, length
            {0x58, 0xd0}, {0x59, 0x00}, {0x5a, 0x01}, {0x5b, 0xd1}, {0x5c, 0xff},  // 24-bit, limit
            {0x76, 0xfe}, {0x77, 0xc0}, {0x7a, 0x06}, {0x7c, 0x10},                // 32-bit memory 0
            {0x80, 0x20}, {0x84, 0x02}, {0x87, 0x10},                              // 32-bit memory 1
            {0x90, 0x30}, {0x98, 0x10},                                            // 32-bit memory 2
            {0xa0, 0x10}, {0xa4, 0x05}, {0xa5, 0x10}, {0xa6, 0x0f}, {0xa7, 0xff}, {0xa8, 0xff},  // 3
        }),
        nullptr,
    });
    // Null means that the activity is not known, so device 1 gets no "Active:" line.
    n["active"] = json::array({true, nullptr});
    return n;
}

// A logical device with nothing assigned, and one whose DMA registers hold 0.
json idle_node() {
    json n = node("PNP0600", {small_tag(2, {0x41, 0xd0, 0x06, 0x00, 0x00}), small_tag(2, {0x41, 0xd0, 0x06, 0x01, 0x00}),
                              {0x79, 0x00}});
    // registers({}) starts from defaults in which both DMA registers hold 4, so nothing is
    // assigned. The bare object has no such defaults: its DMA registers read as 0, which is a real
    // channel, and DMA[0] and DMA[1] are both printed as 0.
    n["registers"] = json::array({registers({}), json::object()});
    // Shorter than the list of devices: a missing entry acts like a null one, and device 1 has no
    // "Active:" line.
    n["active"] = json::array({false});
    return n;
}

// MEM[0] is given by length: 0x000c8000 + 0x4000 - 1 = 0x000cbfff. MEM[3] is given by limit, and
// 0xd1ff is printed as 0x00d1ff00 with nothing added or taken away. MEM32[0] ends at 0xfec00000 +
// 0x00100000 - 1. MEM32[3] has control byte 0x05, a limit with a width that has no name, so its
// line ends in blanks. The indent of function 1 lasts through resources 5 and 6 until device 1
// begins, where functions count from 0 again.
const std::string nested_output =
    node_lines({.cfg = "!PNP0501.CFG", .vendor = "PNP", .product = "0x050", .size = 36, .resources = 10, .devices = 2},
               false) +
    "\n\tDevice number:        0\n"
    "\n\t    Current settings\n"
    "\t        IRQ[0]:       4      Active high, edge trigger\n"
    "\t        IRQ[1]:       11      Active low, level trigger\n"
    "\t        DMA[0]:       1\n"
    "\t        I/O[0]:       0x03f8\n"
    "\t        I/O[7]:       0x0220\n"
    "\t        MEM[0]:       0x000c8000 - 0x000cbfff   16 bit\n"
    "\t        MEM[3]:       0x00d00000 - 0x00d1ff00   8 bit\n"
    "\t        MEM32[0]:     0xfec00000 - 0xfecfffff   32 bit\n"
    "\t        MEM32[1]:     0x20000000 - 0x20000fff   16 bit\n"
    "\t        MEM32[2]:     0x30000000 - 0x3000000f   8 bit\n"
    "\t        MEM32[3]:     0x10000000 - 0x100fffff   \n"
    "\n\t    Resource:   0     Logical device ID\n"
    "\t    Cfg file:         !PNP0501.CFG\n"
    "\t    Vendor:           PNP\n"
    "\t    Product:          0x050\n"
    "\t    Supports boot:    Yes\n"
    "\t    Flags 0x31-0x37:  0x01\n"
    "\t    Active:           Yes\n"
    "\n\t    Resource:   1     IRQ format\n"
    "\t    IRQ:              3, 4\n"
    "\t    Trigger:          Default - High true, Edge sensitive\n"
    "\n\t    Function number:      0\n"
    "\n\t\tResource:   2     Start dependent Function\n"
    "\t\tPriority:         Default - acceptable\n"
    "\n\t\tResource:   3     I/O port descriptor\n"
    "\t\t16 bit address:   Yes\n"
    "\t\tAddress:          0x03f8\n"
    "\t\tRange length:     8 bytes\t0x03f8-0x03ff\n"
    "\n\t    Function number:      1\n"
    "\n\t\tResource:   4     Start dependent Function\n"
    "\t\tPriority:         Acceptable\n"
    "\n\t\tResource:   5     End dependent Function\n"
    "\n\t\tResource:   6     Fixed I/O port descriptor\n"
    "\t\tAddress:          0x0060-0x0060\n"
    "\n\tDevice number:        1\n"
    "\n\t    Resource:   7     Logical device ID\n"
    "\t    Cfg file:         !PNP0510.CFG\n"
    "\t    Vendor:           PNP\n"
    "\t    Product:          0x051\n"
    "\t    Supports boot:    No\n"
    "\t    Flags 0x31-0x37:  0x00\n"
    "\t    Flags 0x38-0x3f:  0x05\n"
    "\n\t    Function number:      0\n"
    "\n\t\tResource:   8     Start dependent Function\n"
    "\t\tPriority:         undefined\n"
    "\n\t\tResource:   9     End tag\n";

// Number 2 and unit 1 hold only while this node comes second in the image. The 14 bytes are two
// device tags of 6 and the end tag of 2.
const std::string idle_output =
    node_lines({.number = 2,
                .cfg = "!PNP0600.CFG",
                .vendor = "PNP",
                .product = "0x060",
                .unit = 1,
                .size = 14,
                .resources = 3,
                .devices = 2},
               false) +
    "\n\tDevice number:        0\n"
    "\n\t    Current settings\n"
    "\t        No resources assigned\n"
    "\n\t    Resource:   0     Logical device ID\n"
    "\t    Cfg file:         !PNP0600.CFG\n"
    "\t    Vendor:           PNP\n"
    "\t    Product:          0x060\n"
    "\t    Supports boot:    No\n"
    "\t    Flags 0x31-0x37:  0x00\n"
    "\t    Active:           No\n"
    "\n\tDevice number:        1\n"
    "\n\t    Current settings\n"
    "\t        DMA[0]:       0\n"
    "\t        DMA[1]:       0\n"
    "\n\t    Resource:   1     Logical device ID\n"
    "\t    Cfg file:         !PNP0601.CFG\n"
    "\t    Vendor:           PNP\n"
    "\t    Product:          0x060\n"
    "\t    Supports boot:    No\n"
    "\t    Flags 0x31-0x37:  0x00\n"
    "\n\t    Resource:   2     End tag\n";

}  // namespace

TEST(IsaResources, DevicesFunctionsAndCurrentSettings) {
    MachineImage image;
    // The first node ends inside a dependent function, so having the idle node follow it shows
    // that device numbers, resource numbers and indent all start afresh with each node.
    make_machine(image, json::array({nested_node(), idle_node()}));
    RunResult r = run_on(image, "kip", {"isa"});
    EXPECT_EQ(r.out, isa_header() + bus_lines("BIOS", 2, 0) + nested_output + idle_output);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// With -X the registers of each logical device are dumped, labelled with
// their register numbers.
TEST(IsaResources, RegisterDumpWithDebug) {
    json n = idle_node();
    // The base register 0x41 makes MEM[0] start at 0x00410000, and its length is left at 0.
    // Register 0xff is the last one of the dump and shows that the dump runs to its end.
    n["registers"] = json::array({registers({{0x40, 0x41}, {0xff, 0x7e}})});
    // Replaces the tags of idle_node() so that only one logical device is left and a single dump
    // is written.
    n["tags"] = hex_tags({small_tag(2, {0x41, 0xd0, 0x06, 0x00, 0x00}), {0x79, 0x00}});
    MachineImage image;
    make_machine(image, json::array({n}));
    RunResult r = run_on(image, "kip", {"-X", "isa"});
    // The 192 bytes are registers 0x40 to 0xff. A row equal to the one before it is folded into a
    // "*": row 0x60 repeats 0x50, and rows 0x90 to 0xe0 repeat 0x80. The two 04 bytes at 0x74 and
    // 0x75 are the DMA defaults, which is why no DMA line follows MEM[0] in the report.
    EXPECT_EQ(r.err,
              "Registers length: 192"
              "\n  0040  41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 :A...............:"
              "\n  0050  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 :................:"
              "\n  *"
              "\n  0070  00 00 00 00 04 04 00 00 00 00 00 00 00 00 00 00 :................:"
              "\n  0080  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 :................:"
              "\n  *"
              "\n  00f0  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7e :...............~:"
              "\n");
    // A base with a length of 0 ends just below itself.
    EXPECT_NE(r.out.find("\t        MEM[0]:       0x00410000 - 0x0040ffff   8 bit\n\n"), std::string::npos);
}
