// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/pnp.h"

#include <cstdio>
#include <stdexcept>

#include "support/kernel_image.h"

namespace tavotest::pnp {

// Makes the data a Plug-and-Play test puts into a machine image, and the report text it expects
// back. IDs and resource tags start as raw bytes and become hex strings only when a driver node is
// put together as JSON. The text builders in the second half work from literal values and never
// call the byte builders. Nothing here stamps an image by itself, so a test that needs a known
// host name and time has to ask for it.
void stamp(MachineImage &image) {
    image.machine["hostname"] = std::string(host);
    image.machine["time"] = epoch;
}

RunResult run_on(const MachineImage &image, const std::string &program, const std::vector<std::string> &args,
                 std::string_view cwd) {
    Invocation inv;
    inv.program = program;
    inv.args = args;
    inv.image = &image;
    // An empty directory of its own unless told otherwise, so that no stray
    // eisa.cfg of the test's directory is found.
    TempDir empty;
    // run below still needs this directory, so the TempDir has to stay in scope up to the return.
    inv.cwd = cwd.empty() ? empty.path() : std::string(cwd);
    return run(inv);
}

// Packs three letters of five bits each, 'A' being 1, into two bytes, then the product number,
// high byte first. In PNP0501, P is 16 and N is 14: 16<<2 | 14>>3 gives 0x41, 6<<5 | 16 gives
// 0xd0, and 0x05 0x01 follow.
Bytes eisa_id(std::string_view text) {
    if (text.size() != 7) throw std::invalid_argument("an ID is three letters and four hex digits");
    auto letter = [&](size_t i) { return static_cast<unsigned>(text[i] - '@') & 0x1f; };
    unsigned product = static_cast<unsigned>(std::stoul(std::string(text.substr(3)), nullptr, 16));
    return bytes({static_cast<int>(letter(0) << 2 | letter(1) >> 3), static_cast<int>((letter(1) & 7) << 5 | letter(2)),
                  static_cast<int>(product >> 8), static_cast<int>(product & 0xff)});
}

// The length has only the low three bits of the header, so an eighth byte would spill into the
// type. Type 15 with one data byte gives 15<<3 | 1 = 0x79. A type above 15 would set bit 7, the
// mark of a large tag.
Bytes small_tag(unsigned type, const Bytes &data) {
    if (data.size() > 7) throw std::invalid_argument("a small tag holds at most 7 bytes");
    Bytes tag{static_cast<uint8_t>(type << 3 | data.size())};
    for (uint8_t b : data) tag.push_back(b);
    return tag;
}

// The length goes low byte first and leaves out the three header bytes: 70 bytes of type 4 begin
// with 0x84 0x46 0x00.
Bytes large_tag(unsigned type, const Bytes &data) {
    Bytes tag{static_cast<uint8_t>(0x80 | type), static_cast<uint8_t>(data.size()),
              static_cast<uint8_t>(data.size() >> 8)};
    for (uint8_t b : data) tag.push_back(b);
    return tag;
}

std::string hex(std::span<const uint8_t> data) {
    std::string text;
    char buf[4];
    for (uint8_t b : data) {
        snprintf(buf, sizeof buf, "%s%02x", text.empty() ? "" : " ", b);
        text += buf;
    }
    return text;
}

std::vector<std::string> hex_tags(const std::vector<Bytes> &tags) {
    std::vector<std::string> out;
    for (const Bytes &t : tags) out.push_back(hex(t));
    return out;
}

nlohmann::json node(std::string_view id, const std::vector<Bytes> &tags) {
    return {{"id", std::string(id)}, {"tags", hex_tags(tags)}};
}

nlohmann::json registers(std::initializer_list<std::pair<int, int>> regs) {
    nlohmann::json r = {{"0x74", 4}, {"0x75", 4}};
    for (const auto &[reg, value] : regs) {
        char key[8];
        // The key has to be spelled like the defaults above, or a value for 0x74 would stand
        // beside the 4 instead of replacing it.
        snprintf(key, sizeof key, "0x%02x", reg);
        r[key] = value;
    }
    return r;
}

Bytes install_structure(const InstallStructure &s) {
    Bytes b = bytes({'$', 'P', 'n', 'P'});
    put8(b, 0x04, s.version);
    put8(b, 0x05, s.length);
    put16(b, 0x06, s.control);
    put32(b, 0x09, s.event);
    put16(b, 0x0D, s.real_offset);
    put16(b, 0x0F, s.real_segment);
    put16(b, 0x11, s.prot_offset);
    put32(b, 0x13, s.prot_base);
    put32(b, 0x17, s.oem);
    put16(b, 0x1B, s.real_data);
    put32(b, 0x1D, s.prot_data);
    b.resize(33);
    // Comes last because the checksum depends on the fields set above. s.length is only stored:
    // the result has 33 bytes whatever it says.
    b[0x08] = checksum_byte(b, 0x08);
    return b;
}

void set_bios_entry(MachineImage &image, uint32_t value) {
    constexpr uint32_t address = 0x2000;
    write_kernel_image(image / "unix", {{"PnP_BIOS_entry", address}});
    Bytes v;
    put32(v, 0, value);
    image.write_kmem(address, v);
}

std::string bus_lines(std::string_view type, unsigned long nodes, unsigned long node_size) {
    return "    PnP Type:    " + std::string(type) + "\n    Nodes:       " + std::to_string(nodes) +
           "\n    NodeSize:    " + std::to_string(node_size) + "\n";
}

std::string node_lines(const NodeText &node, bool verbose) {
    std::string text = "\n    Node:        " + std::to_string(node.number) + "\n\n";
    if (verbose) text += "\tID:               " + std::string(node.id_line) + "\n";
    text += "\tCfg file:         " + std::string(node.cfg) + "\n";
    text += "\tVendor:           " + std::string(node.vendor) + "\n";
    text += "\tProduct:          " + std::string(node.product) + "\n";
    text += "        Serial:           " + std::string(node.serial) + "\n";
    text += "\tUnit:             " + std::to_string(node.unit) + "\n";
    text += "\tNodeSize:         " + std::to_string(node.size) + "\n";
    text += "\tResources:        " + std::to_string(node.resources) + "\n";
    text += "\tDevices:          " + std::to_string(node.devices) + "\n";
    return text;
}

std::string resource_heading(int index, std::string_view name, std::string_view tab) {
    char number[16];
    snprintf(number, sizeof number, "%3d", index);
    return "\n" + std::string(tab) + "Resource: " + number + "     " + std::string(name) + "\n";
}

std::string end_tag_lines(int index, uint8_t checksum, bool verbose, std::string_view tab) {
    std::string text = resource_heading(index, "End tag", tab);
    if (!verbose) return text;
    char byte[8];
    snprintf(byte, sizeof byte, "0x%02x", checksum);
    const std::string t(tab);
    // 0x79 is the header small_tag gives type 15 with one data byte; the length of 2 counts that
    // header and the checksum.
    return text + t + "Resource type:    small\n" + t + "Resource length:  2\n" + t + "Raw data:         0x79 " + byte +
           "\n" + t + "Checksum:         " + byte + "\n";
}

std::string totals(unsigned long length, std::string_view checksum) {
    return "\n\tTotal length:         " + std::to_string(length) + "\n\tChecksum:             " + std::string(checksum) +
           "\n";
}

}  // namespace tavotest::pnp
