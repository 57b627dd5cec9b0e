// SPDX-License-Identifier: GPL-2.0-or-later
// The ISA Plug-and-Play report against machine images: the driver's bus
// record, the nodes with their identification, the buffer the tags are read
// into, and how a node's resource data ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image.h"
#include "support/pnp.h"

using namespace tavotest;
using namespace tavotest::pnp;
using nlohmann::json;

namespace {

// Each test describes the PnP driver as a JSON object, saves it in a machine image, runs one or
// more commands on that image and compares the output character by character. The expected text is
// put together from the helpers of support/pnp.h: the header, then the bus lines, then for each
// node its own lines, its resources and, with -v, the totals. Standard output, standard error and
// exit status are mostly checked apart, because -X adds its messages to standard error and must
// leave the report itself unchanged. The cases go from no driver at all to a driver whose tags
// never end.
const std::vector<std::vector<std::string>> report_calls = {
    {"tavo", "-r", "isa"}, {"kip", "isa"}, {"kip", "isa_bus"}, {"kip", "isa_buss"}, {"kip", "pnp"}, {"kip", "isa_pnp"},
};

const std::string not_found = "    The ISA Plug-and-Play driver was not found\n";
const std::string no_devices = "    No ISA Plug-and-Play devices found\n";

std::string isa_header() { return header("ISA Plug-and-Play", host, epoch); }

// A machine whose BIOS area reads as zeros (no installation structure).
void make_machine(MachineImage &image, const json &pnp_object) {
    stamp(image);
    image.set_mem_size(0x110000);
    // A null object leaves the "pnp" key out altogether, which is the case without a driver. An
    // empty object is not null, so it is still stored and stands for a driver that reports type 0.
    if (!pnp_object.is_null()) image.machine["pnp"] = pnp_object;
    image.save();
}

// The first word is the program and the rest are its arguments, so cmd must hold at least one
// word.
RunResult run_cmd(const MachineImage &image, const std::vector<std::string> &cmd) {
    return run_on(image, cmd[0], std::vector<std::string>(cmd.begin() + 1, cmd.end()));
}

// An end tag with a checksum byte of 0: a node holding only this tag adds up to 0x79, so verbose
// totals report an error for it.
const Bytes end_tag = {0x79, 0x00};

}  // namespace

TEST(IsaReport, WithoutTheDriver) {
    MachineImage image;
    make_machine(image, nullptr);
    for (const auto &cmd : report_calls) {
        SCOPED_TRACE(cmd[0] + " " + cmd.back());
        RunResult r = run_cmd(image, cmd);
        EXPECT_EQ(r.out, isa_header() + not_found);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    RunResult r = run_on(image, "kip", {"-X", "isa"});
    EXPECT_EQ(r.out, isa_header() + not_found);
    EXPECT_EQ(r.err, "\nDEBUG: Cannot open /dev/pnp: No such file or directory\n");
    EXPECT_EQ(r.status, 0);
    // hasit prints nothing and answers through its exit status alone: 19 here, but 0 in
    // BusRecordWithoutNodes, where a bus record exists.
    r = run_on(image, "hasit", {"isa"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 19);
}

TEST(IsaReport, DriverWithoutBus) {
    struct Case {
        const char *what;
        json pnp;
        std::string debug;
    };
    // All three cases must look like a missing driver on standard output. The second has a node
    // that must stay unreported because the type is 0; the third has type 1, but the failing query
    // keeps it from being seen. Only that failure leaves a debug message.
    const Case cases[] = {
        {"type 0", json::object(), ""},
        {"type 0 with nodes", {{"type", 0}, {"nodes", json::array({node("PNP0501", {end_tag})})}}, ""},
        {"bus query fails", {{"type", 1}, {"fail", {"PNP_BUS_PRESENT"}}},
         "\nDEBUG: PNP_BUS_PRESENT fail: Input/output error\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MachineImage image;
        make_machine(image, c.pnp);
        RunResult r = run_on(image, "tavo", {"-r", "isa"});
        EXPECT_EQ(r.out, isa_header() + not_found);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        r = run_on(image, "kip", {"-X", "pnp"});
        EXPECT_EQ(r.out, isa_header() + not_found);
        EXPECT_EQ(r.err, c.debug);
        r = run_on(image, "hasit", {"isa"});
        EXPECT_EQ(r.status, 19);
    }
}

TEST(IsaReport, BusRecordWithoutNodes) {
    struct Case {
        const char *what;
        json pnp;
        std::string lines;
        std::string debug;
    };
    // Any type other than 0 counts as a bus, even 7, which prints as None. The node size
    // 4294967295 has to come out unsigned. Without "node_count" the count follows the nodes given,
    // as in the last case. Where two nodes are claimed and none can be found, one debug line is
    // expected, not two: the search ends at the first failure.
    const Case cases[] = {
        {"BIOS, no nodes", {{"type", 1}},
         "    PnP Type:    BIOS\n    Nodes:       0\n    NodeSize:    0\n", ""},
        {"OS", {{"type", 2}, {"node_size", 100}},
         "    PnP Type:    OS\n    Nodes:       0\n    NodeSize:    100\n", ""},
        {"unknown type", {{"type", 7}, {"node_size", 4294967295u}, {"node_count", 0}},
         "    PnP Type:    None\n    Nodes:       0\n    NodeSize:    4294967295\n", ""},
        {"node 1 cannot be found", {{"type", 1}, {"node_count", 2}},
         "    PnP Type:    BIOS\n    Nodes:       2\n    NodeSize:    0\n",
         "\nDEBUG: PNP_FIND_UNIT fail: No such device or address\n"},
        {"every node query fails", {{"type", 1}, {"nodes", json::array({node("PNP0501", {end_tag})})}, {"fail", {"PNP_FIND_UNIT"}}},
         "    PnP Type:    BIOS\n    Nodes:       1\n    NodeSize:    0\n",
         "\nDEBUG: PNP_FIND_UNIT fail: Input/output error\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MachineImage image;
        make_machine(image, c.pnp);
        RunResult r = run_on(image, "kip", {"-X", "isa"});
        EXPECT_EQ(r.out, isa_header() + c.lines + no_devices);
        EXPECT_EQ(r.err, c.debug);
        EXPECT_EQ(r.status, 0);
        // The answer depends on the bus record only, so it is 0 even where no node could be read.
        r = run_on(image, "hasit", {"isa_pnp"});
        EXPECT_EQ(r.status, 0);
    }
}

namespace {

// Two nodes: one the database names, with a serial number and an end tag
// whose checksum byte makes the node's bytes add up to 0; one it does not
// know, without serial number, whose bytes do not add up.
void make_named_nodes(MachineImage &image) {
    json first = node("PNP0501", {{0x79, 0x87}});
    first["serial"] = "0x12345678";
    // A unit that differs from number - 1, to show that the report takes it from the node and does
    // not count it out.
    first["unit"] = 3;
    json second = node("ABC1234", {end_tag});
    make_machine(image, {{"type", 1}, {"nodes", {first, second}}});
    // ABD differs from ABC in its last letter only and must not be taken for the second node's
    // vendor. The comment line counts too, which gives the 4 lines read that NodeIdentification
    // expects with -X.
    image.write_file("usr/lib/tavo/eisa.cfg",
                     "# vendors\nPNP Generic PnP devices\n+0501 16550A-compatible serial port\nABD Not this one\n");
}

const NodeText named_serial_port = {.number = 1,
                                    .cfg = "!PNP0501.CFG",
                                    .vendor = "Generic PnP devices",
                                    .product = "16550A-compatible serial port",
                                    .id_line = "0x41 0xd0 0x05 0x01   0x0105d041",
                                    .serial = "0x12345678",
                                    .unit = 3};
// With no database entry the vendor falls back to the three letters of the ID, and the product to
// its first three hex digits: 1234 gives 0x123. The last column is the four ID bytes read as a
// little-endian number.
const NodeText unknown_node = {.number = 2,
                               .cfg = "!ABC1234.CFG",
                               .vendor = "ABC",
                               .product = "0x123",
                               .id_line = "0x04 0x43 0x12 0x34   0x34124304",
                               .unit = 1};

}  // namespace

TEST(IsaReport, NodeIdentification) {
    MachineImage image;
    make_named_nodes(image);
    const std::string expected = isa_header() + bus_lines("BIOS", 2, 0) + node_lines(named_serial_port, false) +
                                 end_tag_lines(0, 0x87, false) + node_lines(unknown_node, false) +
                                 end_tag_lines(0, 0x00, false);
    for (const auto &cmd : report_calls) {
        SCOPED_TRACE(cmd[0] + " " + cmd.back());
        RunResult r = run_cmd(image, cmd);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    RunResult r = run_on(image, "kip", {"-X", "isa"});
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "\nDEBUG: /usr/lib/tavo/eisa.cfg: lines read 4\n");
}

TEST(IsaReport, NodeIdentificationVerbose) {
    MachineImage image;
    make_named_nodes(image);
    RunResult r = run_on(image, "kip", {"-v", "isa"});
    EXPECT_EQ(r.out, isa_header() + bus_lines("BIOS", 2, 0) + node_lines(named_serial_port, true) +
                         end_tag_lines(0, 0x87, true) + totals(2, "0x00  correct") + node_lines(unknown_node, true) +
                         end_tag_lines(0, 0x00, true) + totals(2, "0x79  ERROR"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// The tag buffer holds the node size and 5 bytes, or 65538 bytes when the
// node size is below 5; a longer tag arrives cut to it.
TEST(IsaReport, TagBufferFollowsTheNodeSize) {
    struct Case {
        long long node_size;
        size_t tag_size;
        unsigned shown;
        const char *checksum;
    };
    // 100 gives a buffer of 105 bytes and 5 gives 10, so both cut the tag of 110. 4 is below the
    // limit and gives 65538, which cuts 70000. In the last case the tag fills the buffer exactly
    // and nothing is lost.
    const Case cases[] = {
        {100, 110, 105, "0xef"},
        {5, 110, 10, "0xef"},
        {4, 70000, 65538, "0xef"},
        {0, 65538, 65538, "0xef"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node_size);
        Bytes tag(c.tag_size, 0);
        // The length field holds 0x006b, or 107, which with the 3 header bytes makes 110. The
        // report must show the bytes that arrived instead, such as 105. All other bytes are 0, so
        // the sum stays 0x84 + 0x6b = 0xef wherever the tag is cut.
        tag[0] = 0x84;  // vendor defined, large
        tag[1] = 0x6b;
        MachineImage image;
        make_machine(image, {{"type", 1}, {"node_size", c.node_size}, {"nodes", json::array({node("PNP0C01", {tag})})}});
        RunResult r = run_on(image, "kip", {"-v", "isa"});
        const std::string shown = std::to_string(c.shown);
        const NodeText vendor_node = {.cfg = "!PNP0C01.CFG",
                                      .vendor = "PNP",
                                      .product = "0x0c0",
                                      .id_line = "0x41 0xd0 0x0c 0x01   0x010cd041",
                                      .size = static_cast<int>(c.tag_size)};
        // Raw data is printed 8 bytes to a row and stops after 64, when its label changes to "P/O
        // raw data". The pieces below build either two rows for 10 bytes or the full eight rows.
        // The node's own size stays that of the uncut tag, while the totals count only what was
        // read.
        EXPECT_EQ(r.out, isa_header() + bus_lines("BIOS", 1, static_cast<unsigned long>(c.node_size)) +
                             node_lines(vendor_node, true) + resource_heading(0, "Vendor defined") +
                             "\tResource type:    large\n"
                             "\tResource length:  " + shown + "\n" +
                             (c.shown > 64 ? "\tP/O raw data:    " : "\tRaw data:        ") +
                             " 0x84 0x6b 0x00 0x00 0x00 0x00 0x00 0x00" +
                             (c.shown > 8 ? "\n\t                  0x00 0x00" : "") +
                             (c.shown > 64 ? " 0x00 0x00 0x00 0x00 0x00 0x00"
                                             "\n\t                  0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00"
                                             "\n\t                  0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00"
                                             "\n\t                  0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00"
                                             "\n\t                  0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00"
                                             "\n\t                  0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00"
                                             "\n\t                  0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00"
                                           : "") +
                             "\n" + totals(c.shown, std::string(c.checksum) + "  ERROR"));
        EXPECT_EQ(r.err, "");
    }
}

namespace {

// Expects an image without a vendor database, hence the bare PNP and 0x050, which PNP0501 and
// PNP0502 share. The callers that test without -v pass an empty id_line.
NodeText serial_node(int number, std::string_view cfg, std::string_view id_line, int size, int resources) {
    return {.number = number,
            .cfg = cfg,
            .vendor = "PNP",
            .product = "0x050",
            .id_line = id_line,
            .unit = number - 1,
            .size = size,
            .resources = resources};
}

}  // namespace

// A node's resource data ends at its end tag or where the driver refuses
// the next tag; the next node follows either way.
TEST(IsaReport, ResourceDataEnds) {
    json first = node("PNP0501", {{0x0a, 0x10, 0x00}});  // no end tag
    json second = node("PNP0502", {end_tag, {0x0a, 0x10, 0x00}});  // data after the end tag is not read
    MachineImage image;
    // The bus claims one node more than there is, so the walk ends on a failed search after both
    // nodes have been printed.
    make_machine(image, {{"type", 1}, {"node_count", 3}, {"nodes", {first, second}}});
    RunResult r = run_on(image, "kip", {"-X", "-v", "isa"});
    EXPECT_EQ(r.out, isa_header() + bus_lines("BIOS", 3, 0) +
                         node_lines(serial_node(1, "!PNP0501.CFG", "0x41 0xd0 0x05 0x01   0x0105d041", 3, 1), true) +
                         resource_heading(0, "Plug-and-Play version") +
                         "\tResource type:    small\n"
                         "\tResource length:  3\n"
                         "\tRaw data:         0x0a 0x10 0x00\n"
                         "\tVersion:          1.0\n"
                         "\tVendor specific:  0x00\n" +
                         totals(3, "0x1a  ERROR") +
                         node_lines(serial_node(2, "!PNP0502.CFG", "0x41 0xd0 0x05 0x02   0x0205d041", 5, 2), true) +
                         end_tag_lines(0, 0x00, true) + totals(2, "0x79  ERROR"));
    // The messages follow the order of the work: the BIOS entry is looked up first, then node 1
    // runs out of tags, then node 3 is not found. Node 2 adds none, since reading stops at its end
    // tag.
    EXPECT_EQ(r.err,
              "\nDEBUG: get_kaddr(PnP_BIOS_entry) fail\n"
              "\nDEBUG: PNP_READ_TAG fail: No such device or address\n"
              "\nDEBUG: PNP_FIND_UNIT fail: No such device or address\n");
    EXPECT_EQ(r.status, 0);
}

TEST(IsaReport, TagReadsRefused) {
    MachineImage image;
    make_machine(image, {{"type", 1}, {"nodes", json::array({node("PNP0501", {end_tag})})}, {"fail", {"PNP_READ_TAG"}}});
    RunResult r = run_on(image, "kip", {"-X", "-v", "isa"});
    // Nothing was read, so no totals.
    EXPECT_EQ(r.out, isa_header() + bus_lines("BIOS", 1, 0) +
                         node_lines(serial_node(1, "!PNP0501.CFG", "0x41 0xd0 0x05 0x01   0x0105d041", 2, 1), true));
    EXPECT_EQ(r.err,
              "\nDEBUG: get_kaddr(PnP_BIOS_entry) fail\n"
              "\nDEBUG: PNP_READ_TAG fail: Input/output error\n");
}

// A driver that never ends a node nor refuses a tag: the node stops after
// 4096 tags.
TEST(IsaReport, EndlessResourceDataIsBounded) {
    // These 4096 single bytes and the two tags after them make the 4101 bytes expected as the
    // node's size. If the limit were one higher, the version tag would show up in the output.
    std::vector<Bytes> tags(4096, Bytes{0x00});  // reserved: prints nothing
    tags.push_back({0x0a, 0x10, 0x00});          // tag 4096 is never asked for
    tags.push_back(end_tag);
    json n = node("PNP0501", tags);
    n["resources"] = 2;
    MachineImage image;
    make_machine(image, {{"type", 1}, {"nodes", {n, node("PNP0502", {end_tag})}}});
    RunResult r = run_on(image, "kip", {"-X", "isa"});
    // Node 1 shows no resource at all, yet node 2 is still reported and its numbering starts again
    // at 0.
    EXPECT_EQ(r.out, isa_header() + bus_lines("BIOS", 2, 0) + node_lines(serial_node(1, "!PNP0501.CFG", "", 4101, 2), false) +
                         node_lines(serial_node(2, "!PNP0502.CFG", "", 2, 1), false) + end_tag_lines(0, 0x00, false));
    EXPECT_EQ(r.err, "\nDEBUG: Node 1: no end tag in 4096 tags\n");
}
