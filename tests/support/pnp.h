// SPDX-License-Identifier: GPL-2.0-or-later
// Test support for the Plug-and-Play and EISA reports: compressed IDs,
// resource tags, driver nodes for machine.json, the PnP BIOS installation
// structure and the kernel variable that records the BIOS entry point.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/image.h"

namespace tavotest::pnp {

inline constexpr std::string_view host = "pnpbox";
inline constexpr long long epoch = 946684800;  // Sat Jan  1 00:00:00 2000

// Host name and time, so that the headers are known.
void stamp(MachineImage &image);

// Runs a program of the build on the image, in cwd or else in an empty directory.
RunResult run_on(const MachineImage &image, const std::string &program, const std::vector<std::string> &args,
                 std::string_view cwd = {});

// The four bytes of the compressed ID of "ABC1234" (three letters, four hex digits).
Bytes eisa_id(std::string_view text);

// A small tag: header byte with type and data length, then the data (at most 7 bytes).
Bytes small_tag(unsigned type, const Bytes &data);
// A large tag: header byte, 16-bit data length, then the data.
Bytes large_tag(unsigned type, const Bytes &data);
// "00 ff 12": the form of a tag in machine.json.
std::string hex(std::span<const uint8_t> data);
std::vector<std::string> hex_tags(const std::vector<Bytes> &tags);

// A driver node with this ID and these tags.
nlohmann::json node(std::string_view id, const std::vector<Bytes> &tags);

// Registers 0x40-0xFF of one logical device for machine.json; every DMA
// register holds 4 (no channel) unless set in regs.
nlohmann::json registers(std::initializer_list<std::pair<int, int>> regs);

struct InstallStructure {
    uint8_t version = 0x10;
    uint8_t length = 0x21;
    uint16_t control = 0;
    uint32_t event = 0;
    uint16_t real_offset = 0;
    uint16_t real_segment = 0;
    uint16_t prot_offset = 0;
    uint32_t prot_base = 0;
    uint32_t oem = 0;
    uint16_t real_data = 0;
    uint32_t prot_data = 0;
};
// The 33 bytes of the structure, the checksum byte making their sum 0.
Bytes install_structure(const InstallStructure &s);

// A kernel image "unix" whose PnP_BIOS_entry lives in kernel memory with value.
void set_bios_entry(MachineImage &image, uint32_t value);

// Builders of the ISA report's expected text, from literal field values.

// The bus record lines: "    PnP Type:    BIOS" and the node count and size.
std::string bus_lines(std::string_view type, unsigned long nodes, unsigned long node_size);

// One node's identification lines, from "\n    Node:" through "Devices:".
struct NodeText {
    int number = 1;
    std::string_view cfg;      // "!PNP0501.CFG"
    std::string_view vendor;   // as the database names it, or the key
    std::string_view product;  // as the database names it, or "0x050"
    std::string_view id_line;  // verbose only: "0x41 0xd0 0x05 0x01   0x0105d041"
    std::string_view serial = "None";
    int unit = 0;
    int size = 2;
    int resources = 1;
    int devices = 0;
};
std::string node_lines(const NodeText &node, bool verbose);

// A resource's heading line, indented by tab.
std::string resource_heading(int index, std::string_view name, std::string_view tab = "\t");
// The end tag at index: its heading and, verbose, its raw bytes and checksum.
std::string end_tag_lines(int index, uint8_t checksum, bool verbose, std::string_view tab = "\t");
// The verbose totals after a node's resource data; checksum as printed
// ("0x00  correct").
std::string totals(unsigned long length, std::string_view checksum);

}  // namespace tavotest::pnp
