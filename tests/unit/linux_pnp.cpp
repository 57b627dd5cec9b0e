// SPDX-License-Identifier: GPL-2.0-or-later
// The Plug-and-Play driver of a Linux machine: the files of Linux's PnP
// layer rebuilt as resource data and configuration registers, what cannot be
// held left out with a note, and the driver's answers through the doors.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/kernel.h"
#include "platform/linux/pnp_sysfs.h"
#include "platform/notes.h"
#include "platform/platform.h"
#include "platform/pnp.h"
#include "support/linux_sysfs.h"
#include "support/pnp.h"

using platform::LinuxPnpDevice;
using platform::PnpNodeModel;
using tavotest::pnp::hex;

namespace {

// Turns a fixture's fields into strings the device owns. The settings come out present even when
// the fixture's text is empty; settings that cannot be read need std::nullopt, which is spelled
// out by hand further down.
LinuxPnpDevice device_of(const tavotest::linux_pc::PnpDevice &d) {
    return {std::string(d.name), std::string(d.id), std::string(d.options), std::string(d.resources)};
}

// Registers 0x40-0xFF as an unconfigured logical device holds them (DMA
// registers 4, no channel), then the given ones.
std::array<uint8_t, 256> registers(std::initializer_list<std::pair<int, int>> set) {
    // Zero first, so a register that a case doesn't name is still compared, and must be 0.
    std::array<uint8_t, 256> regs{};
    regs[0x74] = regs[0x75] = 4;
    // Applied after the defaults, so a case may replace them: {0x74, 2} puts channel 2 in the
    // first DMA register while 0x75 keeps its 4.
    for (auto [reg, value] : set) regs[static_cast<size_t>(reg)] = static_cast<uint8_t>(value);
    return regs;
}

// One device and all that must come of it. Tags are hex text, one string per tag, and notes are
// compared whole and in order: IDs first, then resource data, then registers.
struct NodeCase {
    const char *what;
    LinuxPnpDevice device;
    std::vector<std::string> tags;  // without the end tag
    std::array<uint8_t, 256> regs;
    std::optional<bool> active;
    std::vector<std::string> notes;
};

// Made by hand in the kernel's format: every kind of choice, and settings
// that the registers cannot all hold.
const LinuxPnpDevice board = {
    "00:0c",
    "PNP0c02\nPNP0C01\nACPI0003\n",
    "port 0x4d0-0x4d0, align 0, size 0x2, 10-bit address decoding\n"
    "port 0x60-0x60, align 0, size 0x1, 10-bit address decoding\n"
    "Memory 0xc8000-0xd8000, align 0x4000, size 0x8000, writeable, shadowable, 8-bit&16-bit\n"
    "Memory 0xfed00000-0xfed00000, align 0, size 0x400, writeable, 32-bit\n"
    "Memory 0xe0000000-0xefffffff, align 0x100000, size 0x1000000, 32-bit\n"
    "Memory 0x100000000-0x100000000, align 0, size 0x1000, 8-bit\n"
    "dma 1,3 8-bit&16-bit master word-count type-F\n"
    "irq 2/9,11 Low-Level\n"
    "Dependent: 01 - Priority invalid\n"
    "   irq 5,26 High-Level\n"
    "   frobnicate 7\n"
    "dma <none> 8-bit compatible\n",
    "state = disabled\nio 0x4d0-0x4d1\nio 0-0xf\nmem 0xd0000-0xd7fff\nmem 0xfed00000-0xfed003ff\n"
    "irq 9\nirq 0\ndma 4\ndma 3\nbus 0-0xff\nmem disabled\n",
};

// Settings Linux lists without choices, some beyond what a tag holds.
const LinuxPnpDevice reservations = {
    "00:0d",
    "PNP0c02\n",
    "",
    "state = active\nio 0x4d0-0x4d1\nio 0x400-0x4ff\nio 0-0xcf7 window\nmem 0xfed1c000-0xfed1ffff\n"
    "mem 0x100000000-0x1ffffffff\ndma 5\nirq disabled\n",
};

}  // namespace

// Checks both halves of a node: tags, built from the choices or, where none are listed, from the
// settings; and registers, built from the settings in use. A setting may fit one and not the
// other: io 0x400-0x4ff is 256 ports, one more than a tag's length byte holds, yet its base still
// goes into registers 0x62 and 0x63.
TEST(LinuxPnp, NodesRebuiltFromWhatLinuxLists) {
    using namespace tavotest::linux_pc;
    // Multi-byte values are low byte first in tags and high byte first in registers. Port 0x3f2 is
    // "f2 03" in its tag, but 0x03 in register 0x60 and 0xf2 in 0x61. Interrupts and DMA channels
    // are bit masks in tags: "22 40 00" is bit 6, irq 6, and "2a 04 00" is channel 2. A setting
    // left out takes up no register slot: the board's dma 4 is dropped, so dma 3 lands in 0x74 and
    // 0x75 stays 4.
    const NodeCase cases[] = {
        {"floppy controller: settings only", device_of(seabios_pc[2]),
         {"15 41 d0 07 00 00", "4b f2 03 04", "4b f7 03 01", "22 40 00", "2a 04 00"},
         registers({{0x60, 0x03}, {0x61, 0xf2}, {0x62, 0x03}, {0x63, 0xf7}, {0x70, 6}, {0x71, 2}, {0x74, 2}}),
         true, {}},
        {"mouse: lower-case product digits", device_of(seabios_pc[1]),
         {"15 41 d0 0f 13 00", "22 00 10"}, registers({{0x70, 12}, {0x71, 2}}), true, {}},
        {"three dependent configurations", device_of(options_example[0]),
         {"15 41 d0 05 01 00", "31 00", "47 01 f8 03 f8 03 08 08", "23 10 00 01", "31 01",
          "47 01 f8 02 f8 02 08 08", "23 08 00 01", "31 02", "47 01 00 01 f8 03 08 08", "23 b8 1c 01", "38"},
         registers({{0x60, 0x02}, {0x61, 0xf8}, {0x70, 3}, {0x71, 2}}), true, {}},
        {"interrupt above 15", device_of(microvm[0]), {"15 41 d0 05 01 00", "4b f8 03 08"},
         registers({{0x60, 0x03}, {0x61, 0xf8}}), true,
         {"00:00: irq 26 left out of the resource data: interrupts above 15 do not fit",
          "00:00: irq 26 left out of the registers: interrupts above 15 do not fit"}},
        {"every kind of choice", board,
         {"15 41 d0 0c 02 00", "1c 41 d0 0c 01", "47 00 d0 04 d0 04 01 02", "4b 60 00 01",
          "81 09 00 31 80 0c 80 0d 00 40 80 00", "86 09 00 19 00 00 d0 fe 00 04 00 00",
          "85 11 00 18 00 00 00 e0 ff ff ff ef 00 00 10 00 00 00 00 01", "2a 0a 75", "23 00 0a 08", "31 03",
          "23 20 00 04", "38", "2a 00 00"},
         registers({{0x60, 0x04}, {0x61, 0xd0}, {0x40, 0x0d}, {0x41, 0x00}, {0x42, 0x02}, {0x43, 0x00}, {0x44, 0x80},
                    {0x76, 0xfe}, {0x77, 0xd0}, {0x78, 0x00}, {0x79, 0x00}, {0x7a, 0x06}, {0x7b, 0x00}, {0x7c, 0x00},
                    {0x7d, 0x04}, {0x7e, 0x00}, {0x70, 9}, {0x71, 1}, {0x74, 3}}),
         false,
         {"00:0c: ID \"ACPI0003\" left out: no Plug-and-Play ID",
          "00:0c: Memory 0x100000000-0x100000000, align 0, size 0x1000, 8-bit left out of the resource data: "
          "beyond 32-bit addresses",
          "00:0c: irq 26 of \"irq 5,26 High-Level\" left out of the resource data: interrupts above 15 do not fit",
          "00:0c: \"frobnicate 7\" left out of the resource data: not understood",
          "00:0c: io 0-0xf left out of the registers: a base of 0 reads as none",
          "00:0c: irq 0 left out of the registers: interrupt 0 reads as none",
          "00:0c: dma 4 left out of the registers: channel 4 reads as none",
          "00:0c: \"bus 0-0xff\" left out of the registers: no such resource",
          "00:0c: mem disabled left out of the registers: disabled"}},
        {"settings beyond the tags", reservations,
         {"15 41 d0 0c 02 00", "47 01 d0 04 d0 04 01 02", "86 09 00 00 00 c0 d1 fe 00 40 00 00", "2a 20 02"},
         registers({{0x60, 0x04}, {0x61, 0xd0}, {0x62, 0x04}, {0x63, 0x00}, {0x76, 0xfe}, {0x77, 0xd1}, {0x78, 0xc0},
                    {0x7d, 0x40}, {0x74, 5}}),
         true,
         {"00:0d: io 0x400-0x4ff left out of the resource data: longer than 255 ports",
          "00:0d: io 0-0xcf7 window left out of the resource data: longer than 255 ports",
          "00:0d: mem 0x100000000-0x1ffffffff left out of the resource data: beyond 32-bit addresses",
          "00:0d: irq disabled left out of the resource data: disabled",
          "00:0d: io 0-0xcf7 window left out of the registers: a base of 0 reads as none",
          "00:0d: mem 0x100000000-0x1ffffffff left out of the registers: beyond 32-bit addresses",
          "00:0d: irq disabled left out of the registers: disabled"}},
    };
    for (const NodeCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, so that the exact comparison below sees this device's notes alone.
        std::vector<std::string> notes;
        std::optional<PnpNodeModel> node = platform::linux_pnp_node(c.device, 0, notes);
        ASSERT_TRUE(node);
        // One more than the case lists, for the end tag. A wrong count must stop the test here,
        // since the loop below indexes both lists together.
        ASSERT_EQ(node->tags.size(), c.tags.size() + 1);
        for (size_t i = 0; i < c.tags.size(); ++i) EXPECT_EQ(hex(node->tags[i]), c.tags[i]) << "tag " << i;
        // Only the end tag's length and first byte are checked here. Its second byte is a checksum
        // that changes with every tag before it; the next test covers it by summing.
        EXPECT_EQ(node->tags.back().size(), 2u);
        EXPECT_EQ(node->tags.back()[0], 0x79);
        // One logical device, with its registers present; both must hold before the loop
        // dereferences them.
        ASSERT_EQ(node->registers.size(), 1u);
        ASSERT_TRUE(node->registers[0]);
        for (size_t reg = 0; reg < 256; ++reg)
            EXPECT_EQ((*node->registers[0])[reg], c.regs[reg]) << "register 0x" << std::hex << reg;
        EXPECT_EQ(node->active, std::vector<std::optional<bool>>{c.active});
        // Equality of the whole list also catches a note too many, so nothing may be reported as
        // left out when it was kept.
        EXPECT_EQ(notes, c.notes);
    }
}

// Runs the hand-made and the fixture devices through the rules that hold for any node, whatever
// its tags say, so a device added to one of these sets is covered without further work.
TEST(LinuxPnp, EveryNodeAddsUpToZeroAndCountsItsData) {
    using namespace tavotest::linux_pc;
    std::vector<LinuxPnpDevice> all = {board, reservations};
    for (const auto *set : {&seabios_pc, &microvm, &options_example})
        for (const PnpDevice &d : *set) all.push_back(device_of(d));
    for (const LinuxPnpDevice &device : all) {
        SCOPED_TRACE(device.name);
        std::vector<std::string> notes;
        // The index 3 is there to be ignored: these names carry a device number, and that number
        // must win.
        std::optional<PnpNodeModel> node = platform::linux_pnp_node(device, 3, notes);
        ASSERT_TRUE(node);
        unsigned sum = 0;
        size_t total = 0;
        // The end tag is part of this list, so its checksum byte goes into the sum and its two
        // bytes into the size.
        for (const auto &tag : node->tags) {
            total += tag.size();
            for (uint8_t b : tag) sum += b;
        }
        EXPECT_EQ(sum % 256, 0u);
        EXPECT_EQ(node->size, static_cast<int32_t>(total));
        EXPECT_EQ(node->resources, static_cast<int32_t>(node->tags.size()));
        EXPECT_EQ(node->devices, 1);
        EXPECT_EQ(node->serial, 0xFFFFFFFFu);
        // The part after the colon is read as hexadecimal: "00:0c" gives "0c", unit 12.
        EXPECT_EQ(node->unit, std::stoi(device.name.substr(3), nullptr, 16));
    }
}

TEST(LinuxPnp, DevicesWithoutPlugAndPlayIdsOrReadableSettings) {
    std::vector<std::string> notes;
    // A compressed ID has room for three letters and four hex digits, and both of these have four
    // letters. With no ID left there is no node, but each loss is still noted, and then the
    // device's.
    EXPECT_FALSE(platform::linux_pnp_node({"01:00", "ACPI0003\nQEMU0002\n", "", "state = active\n"}, 0, notes));
    EXPECT_EQ(notes, (std::vector<std::string>{"01:00: ID \"ACPI0003\" left out: no Plug-and-Play ID",
                                               "01:00: ID \"QEMU0002\" left out: no Plug-and-Play ID",
                                               "01:00: left out: no Plug-and-Play ID"}));

    // Unreadable settings: the IDs still make a node; its registers and
    // activity are refused; a name without a device number takes the index.
    notes.clear();
    std::optional<PnpNodeModel> node = platform::linux_pnp_node({"odd", "PNP0501\n", "", std::nullopt}, 5, notes);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->unit, 5);
    ASSERT_EQ(node->tags.size(), 2u);
    // The checksum worked out: the ID tag 15 41 d0 05 01 00 adds up to 0x12c, the end tag's 0x79
    // makes it 0x1a5, and 0x5b brings it to 0x200, which is 0 modulo 256.
    EXPECT_EQ(hex(node->tags[1]), "79 5b");
    // The logical device keeps its entry, and the entry is empty. Registers nobody could read thus
    // stay distinct from registers that read as zero.
    EXPECT_EQ(node->registers, (std::vector<std::optional<std::array<uint8_t, 256>>>{std::nullopt}));
    EXPECT_EQ(node->active, std::vector<std::optional<bool>>{std::nullopt});
    EXPECT_EQ(notes, std::vector<std::string>{"odd: resources cannot be read: no registers, no activity"});
}

TEST(LinuxPnp, BusOfADevicesDirectory) {
    tavotest::TempDir root;
    // Written out of order: the nodes follow the names.
    std::vector<tavotest::linux_pc::PnpDevice> devices(tavotest::linux_pc::seabios_pc.rbegin(),
                                                        tavotest::linux_pc::seabios_pc.rend());
    // Has an ID file, but no usable ID in it, so it counts as left out and not as a node.
    devices.push_back({"00:06", "QEMU0001\n", "", ""});
    tavotest::linux_pc::write_pnp_devices(root, devices);
    root.make_dir("sys/bus/pnp/devices/00:07");  // no files at all

    std::vector<std::string> notes;
    std::optional<platform::PnpModel> bus = platform::linux_pnp_model(root / "sys/bus/pnp/devices", notes);
    ASSERT_TRUE(bus);
    EXPECT_EQ(bus->type, 2u);
    // Eight directories, six nodes: the two left out appear neither in the list nor in the count.
    ASSERT_EQ(bus->nodes.size(), 6u);
    EXPECT_EQ(bus->node_count, 6u);
    const char *ids[] = {"41 d0 03 03", "41 d0 0f 13", "41 d0 07 00", "41 d0 04 00", "41 d0 05 01", "41 d0 0b 00"};
    uint32_t longest = 0;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(hex(bus->nodes[i].id), ids[i]) << i;
        // Units come from the names, so unit i at place i shows that the reversed writing order
        // was undone.
        EXPECT_EQ(bus->nodes[i].unit, static_cast<int32_t>(i));
        longest = std::max(longest, static_cast<uint32_t>(bus->nodes[i].size));
    }
    // The bus reports the size of its largest node, not a sum.
    EXPECT_EQ(bus->node_size, longest);
    // 6 + 4 + 4 + 3 + 3 bytes of tags, and 2 for the end tag.
    EXPECT_EQ(bus->node_size, 22u);  // the floppy controller's five tags and the end tag
    EXPECT_EQ(notes, (std::vector<std::string>{"00:06: ID \"QEMU0001\" left out: no Plug-and-Play ID",
                                               "00:06: left out: no Plug-and-Play ID",
                                               "00:07: left out: its IDs cannot be read"}));

    // Emptied so that the check below speaks for the missing directory alone. That case gives no
    // model at all, and says nothing about it.
    notes.clear();
    EXPECT_FALSE(platform::linux_pnp_model(root / "sys/bus/none", notes));
    EXPECT_TRUE(notes.empty());
}

namespace {

// Points the live machine's doors at a fixture tree for one test.
struct FixtureRoots {
    explicit FixtureRoots(const tavotest::TempDir &root) {
        platform::set_linux_roots_for_tests({root / "sys", root / "proc"});
        // Drops notes left by earlier code, so that a test counts only those its own calls make.
        platform::take_notes();
    }
    // Runs on an early return from a failed ASSERT too. Declare the object after its TempDir, so
    // that the roots are reset before the tree goes away.
    ~FixtureRoots() { platform::set_linux_roots_for_tests({}); }
};

}  // namespace

TEST(LinuxPnp, DriverAnsweredThroughTheLiveDoors) {
    ASSERT_EQ(platform::try_select_backend(""), "");
    tavotest::TempDir root;
    tavotest::linux_pc::write_pnp_devices(root, tavotest::linux_pc::microvm);
    FixtureRoots roots(root);

    int fd = platform::pnp_open("/dev/pnp", O_RDONLY);
    ASSERT_GE(fd, 0);
    // Taking the notes also empties the list.
    EXPECT_EQ(platform::take_notes().size(), 4u);  // irq 26 and 27, each out of tags and registers
    pnp::BusRecord bus{};
    ASSERT_EQ(platform::pnp_ioctl(fd, pnp::PNP_BUS_PRESENT, &bus), 0);
    EXPECT_EQ(bus.type, 2u);
    EXPECT_EQ(bus.node_count, 2u);
    // The second device's size: 6 for the ID tag, 4 for each of two port tags, 2 for the end tag.
    // The first comes to 12, having a single port tag.
    EXPECT_EQ(bus.node_size, 16u);

    pnp::UnitRecord unit{};
    // Nodes are numbered from 1 here, while units follow the device names: node 2 is unit 1.
    unit.key.node = 2;
    ASSERT_EQ(platform::pnp_ioctl(fd, pnp::PNP_FIND_UNIT, &unit), 0);
    EXPECT_EQ(hex(unit.key.vendor_id), "41 d0 03 03");
    EXPECT_EQ(unit.key.unit, 1);
    EXPECT_EQ(unit.resources, 4);

    uint8_t tag[16] = {};
    pnp::TagRequest request{};
    // The key filled in by the search names the device in the requests that follow.
    request.key = unit.key;
    // Tags count from 0, and tag 0 is the device's ID, so this asks for its first resource.
    request.tag_index = 1;
    // Goes in as the room in the buffer and comes back as the tag's own length: 16 in, 4 out.
    request.length = sizeof tag;
    request.buffer = tag;
    ASSERT_EQ(platform::pnp_ioctl(fd, pnp::PNP_READ_TAG, &request), 0);
    EXPECT_EQ(hex(std::span<const uint8_t>(tag, request.length)), "4b 60 00 01");

    pnp::ActiveRequest active{};
    active.key = unit.key;
    ASSERT_EQ(platform::pnp_ioctl(fd, pnp::PNP_READ_ACTIVE, &active), 0);
    EXPECT_EQ(active.active, 1);

    // The same door on another descriptor is the system's ioctl.
    int other = ::open("/dev/null", O_RDONLY);
    // Cleared so that an old value cannot pass for the expected error.
    errno = 0;
    EXPECT_EQ(platform::pnp_ioctl(other, pnp::PNP_BUS_PRESENT, &bus), -1);
    EXPECT_EQ(errno, ENOTTY);
    ::close(other);
}

// The bus directory exists and only its pnp part is absent. Opening then fails as for a device
// file that is not there, and leaves no note, unlike a single device whose IDs cannot be read.
TEST(LinuxPnp, WithoutThePnpLayerTheDriverIsMissing) {
    ASSERT_EQ(platform::try_select_backend(""), "");
    tavotest::TempDir root;
    root.make_dir("sys/bus");
    FixtureRoots roots(root);
    errno = 0;
    EXPECT_EQ(platform::pnp_open("/dev/pnp", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(platform::take_notes().empty());
}
