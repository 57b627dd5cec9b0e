// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/rich_image.h"

#include <algorithm>

#include "support/cpu_image.h"
#include "support/firmware.h"
#include "support/kernel_image.h"
#include "support/pnp.h"

namespace tavotest::rich {

namespace {

// Puts together one machine whose parts agree with each other. The firmware regions, node tags and
// text files are made by functions of their own that touch no image, so they can be used alone;
// build then writes them all, with the processors and the kernel variables, into the image it is
// given. Several facts stand in more than one place, such as processor signatures, device IDs and
// the sound card's port and interrupt, and a change to one has to be carried to the others. The
// addresses below are shared by the pieces that point at each other.
constexpr uint16_t ebda_segment = 0x9FC0;
constexpr uint32_t ebda = uint32_t{ebda_segment} * 16;
constexpr uint32_t mp_table = 0x9FC40;
constexpr uint32_t pnp_bios = 0xFA5C0;
constexpr uint32_t kvar_mpswp = 0x3000;
constexpr uint32_t kvar_pnp_entry = 0x3010;

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Writes over what is there and grows the area only when the piece reaches past its end; bytes
// after the piece are kept.
void overlay(Bytes &area, size_t offset, const Bytes &b) {
    if (area.size() < offset + b.size()) area.resize(offset + b.size());
    std::copy(b.begin(), b.end(), area.begin() + static_cast<long>(offset));
}

Bytes mp_configuration() {
    firmware::MpTable t;
    // The signatures 0x0633 and 0x0634 are family 6, model 3, steppings 3 and 4, the same split
    // after two processors as in build. The ids 0 to 3 are those build puts into the local APICs,
    // and the interrupt entries refer to the bus ids 0 and 1 and the I/O APIC id 4 given here.
    t.processor(0, 0x11, 3, 0x0633, 0x008003FF)
        .processor(1, 0x11, 1, 0x0633, 0x008003FF)
        .processor(2, 0x11, 1, 0x0634, 0x008003FF)
        .processor(3, 0x11, 1, 0x0634, 0x008003FF)
        .bus(0, "PCI")
        .bus(1, "ISA")
        .ioapic(4, 0x11, 1, 0xFEC00000)
        .interrupt(3, 0, 0x0F, 0, 0x0D, 4, 16)
        .interrupt(3, 0, 0x05, 1, 4, 4, 4)
        .interrupt(3, 3, 0x00, 1, 0, 4, 0)
        .interrupt(4, 3, 0x00, 1, 0, 0xFF, 0)
        .interrupt(4, 1, 0x00, 1, 0, 0xFF, 1);
    return t.build();
}

Bytes bios() {
    const std::vector<firmware::Text> texts = {
        {0xF0010, "Award Modular BIOS v4.51PG, An Energy Star Ally"},
        {0xF0080, "Copyright (C) 1984-98, Award Software, Inc."},
        {0xF0100, "Award Software Inc. Award"},
        {0xF0200, "PCI/ISA Plug and Play BIOS Extension 1.0A\r\n"},
        {0xF0300, "Press DEL to enter SETUP, ESC to skip memory test"},
        {0xFFFD9, "EISA"},
    };
    Bytes area = firmware::bios_area("07/21/99", 0xFC, texts);
    pnp::InstallStructure s;
    s.control = 3;
    s.event = 0xF0A00;
    s.real_offset = 0x3A5B;
    s.real_segment = 0xF000;
    s.prot_offset = 0x3A80;
    s.prot_base = 0xF0000;
    s.oem = 0x1234;
    s.real_data = 0x0040;
    s.prot_data = 0x400;
    // The area begins at 0xE0000, so the structure goes to offset 0xFA5C0 - 0xE0000 = 0x1A5C0. The
    // texts above are placed by physical address instead.
    overlay(area, pnp_bios - 0xE0000, pnp::install_structure(s));
    return area;
}

}  // namespace

std::vector<Region> firmware_regions() {
    std::vector<Region> r;
    Bytes segment;
    // The word at 0x40E holds the segment of the extended BIOS data area. A search follows it to
    // 0x9FC0 * 16 = 0x9FC00, finds the floating structure there, and goes on through config_addr
    // to the table at 0x9FC40.
    put16(segment, 0, ebda_segment);
    r.push_back({0x40E, segment});
    firmware::Floating f;
    f.config_addr = mp_table;
    r.push_back({ebda, firmware::mp_floating(f)});
    r.push_back({mp_table, mp_configuration()});
    r.push_back({0xC0000, firmware::option_rom(0x40, {{0x20, "IBM VGA Compatible BIOS. "},
                                                        {0x60, "Copyright (C) 1998, Video Corp. All rights reserved"}})});
    r.push_back({0xC8000, firmware::option_rom(0x20, {{0x30, "SCSI Host Adapter BIOS v2.11, press Ctrl-A"}}, false)});
    r.push_back({0xE0000, bios()});
    return r;
}

std::vector<std::vector<Bytes>> pnp_node_tags() {
    using pnp::large_tag;
    using pnp::small_tag;
    Bytes ansi = text_bytes("Sound Blaster 16 PnP");
    // The 24-bit form leaves out the low eight bits of an address: the minimum 0x0C00 stands for
    // 0xC0000 and the maximum 0x0D00 for 0xD0000.
    Bytes mem24 = bytes({0x41, 0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x00, 0x40});
    // One information byte and four 32-bit values: minimum, maximum, alignment and length.
    Bytes mem32(17, 0);
    mem32[0] = 0x7F;
    put32(mem32, 1, 0xFFF80000);
    put32(mem32, 5, 0xFFFF0000);
    put32(mem32, 9, 0x10000);
    put32(mem32, 13, 0x80000);
    Bytes fixed32(9, 0);
    fixed32[0] = 0x1B;
    // The same address as the I/O APIC in mp_configuration.
    put32(fixed32, 1, 0xFEC00000);
    put32(fixed32, 5, 0x1000);
    Bytes vendor_long(70, 0x5A);
    // Two logical devices, each begun by a tag of type 2; the bytes 0x0E 0x8C 0x00 0x31 are
    // CTL0031. Between the tags of type 6 and the one of type 7 stand two alternatives: port 0x220
    // only, or a base from 0x220 to 0x280 with interrupt 5, 7 or 10 (mask 0x04A0).
    std::vector<Bytes> audio = {
        small_tag(1, bytes({0x10, 0x20})),
        large_tag(2, ansi),
        small_tag(2, bytes({0x0E, 0x8C, 0x00, 0x31, 0x80, 0x00})),
        small_tag(3, pnp::eisa_id("PNPB003")),
        small_tag(4, bytes({0x20, 0x00, 0x09})),
        small_tag(5, bytes({0x02, 0x28})),
        small_tag(8, bytes({0x01, 0x20, 0x02, 0x20, 0x02, 0x01, 0x10})),
        small_tag(6, bytes({0x00})),
        small_tag(8, bytes({0x01, 0x20, 0x02, 0x80, 0x02, 0x20, 0x10})),
        small_tag(4, bytes({0xA0, 0x04})),
        small_tag(6, bytes({})),
        small_tag(9, bytes({0x88, 0x03, 0x04})),
        small_tag(7, bytes({})),
        small_tag(2, bytes({0x0E, 0x8C, 0x70, 0x01, 0x00})),
        small_tag(8, bytes({0x01, 0x00, 0x02, 0x00, 0x02, 0x08, 0x08})),
        large_tag(1, mem24),
        large_tag(4, vendor_long),
        small_tag(14, bytes({0x01, 0x02, 0x03})),
        small_tag(15, bytes({0x00})),
    };
    std::vector<Bytes> bridge = {
        large_tag(2, text_bytes("System board resources")),
        small_tag(2, bytes({0x41, 0xD0, 0x0C, 0x02, 0x01})),
        large_tag(5, mem32),
        large_tag(6, fixed32),
        large_tag(3, bytes({0x09, 0x04, 'A', 0})),
        small_tag(15, bytes({0x00})),
    };
    // The port range runs from 0x2F8 to 0x3F8 and the mask 0x18 allows interrupts 3 and 4, so the
    // 0x3F8 and 4 that build sets in the registers are among the choices.
    std::vector<Bytes> modem = {
        small_tag(2, bytes({0x41, 0xD0, 0x05, 0x01, 0x00, 0x01})),
        small_tag(8, bytes({0x01, 0xF8, 0x02, 0xF8, 0x03, 0x08, 0x08})),
        small_tag(4, bytes({0x18, 0x00})),
        small_tag(15, bytes({0x78})),
    };
    // The order has to match the ids array in build.
    return {audio, bridge, modem};
}

// The files lead to one another: pixcards names s3.trio64, described in s3/trio64.pxd with both
// modes used, and pixscreens names nec.ms17, described in scrdex/nec/ms17.mon. The mouse names in
// ttys are the first words of the entries in devices, where a backslash carries the second entry
// over to a further line.
std::vector<TextFile> text_files() {
    return {
        {"usr/lib/tavo/eisa.cfg",
         "# vendor and product names\n"
         "CTL Creative Labs\n"
         "+ 0031 Sound Blaster 16 PnP audio\n"
         "+0070 Sound Blaster game port\n"
         "PNP Generic Plug and Play\n"
         "+0c02 Motherboard resources\n"
         "+0501 16550A-compatible serial port\n"
         "+B003 Compatible sound device\n"},
        {"usr/lib/pixdex/pixcards",
         "/dev/console:s3.trio64.vga.1024x768-256\n"
         "/dev/vt01:s3.trio64.vga.1024x768-256\n"
         "vt02:s3.trio64.vga.800x600-64k\n"},
        {"usr/lib/pixdex/s3/trio64.pxd",
         "VENDOR s3 \"S3 Incorporated\"\n"
         "MODEL trio64 \"Trio64 V+\"\n"
         "CLASS vga \"VGA compatible\"\n"
         "MODE 1024x768-256 \"1024 x 768, 256 colours\"\n"
         "DATA\n"
         "{\n"
         "    XDRIVER = \"s3trio\";\n"
         "    VISUAL = \"PseudoColor\";\n"
         "    DEPTH = 8 ;\n"
         "    PIXWIDTH = 1024;\n"
         "    PIXHEIGHT = 768;\n"
         "    FREQUENCY = 70;\n"
         "}\n"
         "VENDOR s3 \"S3 Incorporated\"\n"
         "MODEL trio64 \"Trio64 V+\"\n"
         "CLASS vga \"VGA compatible\"\n"
         "MODE 800x600-64k \"800 x 600, 64K colours\"\n"
         "DATA\n"
         "{\n"
         "    VISUAL = TrueColor;\n"
         "    DEPTH = 16;\n"
         "}\n"},
        {"usr/lib/pixdex/pixscreens", "console.0:nec.ms17\nvt01.0:acme.unknown\n"},
        {"usr/lib/pixdex/scrdex/nec/ms17.mon",
         "DESCRIPTION = \"MultiSync 17\"\n"
         "MON_VENDOR = NEC\n"
         "MON_MODEL = MS17;\n"
         "WIDTH = 320\n"
         "HEIGHT = 240\n"
         "Type = colour\n"},
        {"usr/lib/event/ttys", "tty00 ps2\ntty01 ps2\n# comment\nttyp0 ps2\ntty02 serial mouse\n"},
        {"usr/lib/event/devices",
         "ps2 /dev/kdmouse x mdev NAME=\"PS/2 mouse\"\n"
         "serial mouse /dev/tty02 \\\n"
         "y sdev NAME=\"Serial mouse\"\n"},
        {"dev/sndstat",
         "Sound Driver:3.5.4-960630 (Mon Jul 21 1999 root@richbox)\n"
         "Kernel: Linux richbox 2.0.36\n"
         "Config options: 0\n"
         "\n"
         "Installed drivers:\n"
         "Type 1: OPL-2/OPL-3 FM\n"
         "Type 2: Sound Blaster\n"
         "\n"
         "Card config:\n"
         "(SoundBlaster at 0x220 irq 5 drq 1,5)\n"
         "(MPU-401 at 0x0 irq 0 drq 0)\n"
         "\n"
         "Audio devices:\n"
         "0: Sound Blaster 16 (4.13)\n"
         "\n"
         "Timers:\n"
         "\n"
         "Mixers:\n"
         "0: Sound Blaster\n"},
    };
}

void build(MachineImage &image) {
    image.machine["hostname"] = host;
    image.machine["time"] = epoch;

    std::vector<CpuSpec> specs(4);
    for (size_t i = 0; i < specs.size(); ++i) {
        specs[i].id = cpu_id(0, 6, 3, i < 2 ? 3 : 4);
        specs[i].features = 0x0080FBFF;
        specs[i].leaf2 = {0x03020101, 0, 0, 0x0C040843};
        specs[i].tsc_hz = 266400000;
    }
    nlohmann::json cpus = cpus_json(specs);
    for (size_t i = 0; i < cpus.size(); ++i) {
        char id[16];
        // The APIC id sits in the top byte of register 0x20, so processor 2 gets 0x02000000.
        snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(i) << 24);
        cpus[i]["lapic"] = {{"0x20", id},           {"0x30", "0x00040011"}, {"0x80", "0x00000010"},
                            {"0xd0", "0x01000000"}, {"0xe0", "0xffffffff"}, {"0xf0", "0x0000010f"},
                            {"0x110", "0x00020000"}, {"0x320", "0x000300ef"}, {"0x350", "0x00000700"},
                            {"0x360", "0x00000400"}, {"0x370", "0x000100fe"}, {"0x3e0", "0x0000000b"}};
    }
    image.machine["cpus"] = cpus;
    // Usable and dedicated add up to the total: 31744 + 1024 = 32768.
    image.machine["memory"] = {{"pagesize", 4096},    {"total", 32768},    {"usable", 31744},
                               {"general", 20000},    {"dedicated", 1024}};

    auto tags = pnp_node_tags();
    nlohmann::json nodes = nlohmann::json::array();
    // Needs one ID for each list of pnp_node_tags, as the loop indexes it by their count.
    const char *ids[] = {"CTL0031", "PNP0c02", "PNP0501"};
    for (size_t i = 0; i < tags.size(); ++i) nodes.push_back(pnp::node(ids[i], tags[i]));
    nodes[0]["serial"] = 0x12345678;
    // One register set per logical device. Registers 0x60 and 0x61 hold the port base, high byte
    // first, so this is 0x220, with interrupt 5 and DMA channel 1, as dev/sndstat also says. The
    // second set has only the DMA defaults.
    nodes[0]["registers"] = nlohmann::json::array({pnp::registers({{0x60, 0x02}, {0x61, 0x20}, {0x70, 5}, {0x71, 2}, {0x74, 1}}),
                             pnp::registers({})});
    nodes[0]["active"] = nlohmann::json::array({true, false});
    // Registers 0x76 and 0x77 are the upper half of the base 0xFFF80000, the minimum in the
    // bridge's memory tag. array() is spelled out because plain braces around a single JSON value
    // can yield the value itself.
    nodes[1]["registers"] = nlohmann::json::array({pnp::registers({{0x76, 0xFF}, {0x77, 0xF8}, {0x7A, 0x05}, {0x7D, 0x08}})});
    nodes[1]["active"] = nlohmann::json::array({true});
    nodes[2]["registers"] = nlohmann::json::array({pnp::registers(
        {{0x60, 0x03}, {0x61, 0xF8}, {0x70, 4}, {0x40, 0x0D}, {0x41, 0x80}, {0x42, 0x02}, {0x43, 0x00}, {0x44, 0x40}})});
    // Null is a third state beside the true and false of the other nodes.
    nodes[2]["active"] = nlohmann::json::array({nullptr});
    image.machine["pnp"] = {{"type", 1}, {"node_size", 120}, {"nodes", nodes}};
    // Everything in image.machine has to be set before this point.
    image.save();

    image.set_mem_size(0x100000);
    for (const Region &r : firmware_regions()) image.write_mem(r.address, r.bytes);

    write_kernel_image(image / "unix", {{"mpswp", kvar_mpswp}, {"PnP_BIOS_entry", kvar_pnp_entry}});
    // One buffer serves both variables: it is written at kvar_mpswp, so the entry point goes 0x10
    // bytes in. Its low half, 0x3A80, is the prot_offset of bios().
    Bytes kvars;
    put32(kvars, 0, 1);
    put32(kvars, kvar_pnp_entry - kvar_mpswp, 0xF0003A80);
    image.write_kmem(kvar_mpswp, kvars);

    for (const TextFile &f : text_files()) image.write_file(f.path, f.text);
}

}  // namespace tavotest::rich
