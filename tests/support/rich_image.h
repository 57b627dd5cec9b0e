// SPDX-License-Identifier: GPL-2.0-or-later
// A machine image on which every report has something to say: four
// processors with local APICs, a full first megabyte of firmware (two
// adapter ROMs, a system BIOS with its identification and messages, an MP
// floating structure and configuration table, the EISA signature, a PnP
// BIOS installation structure), a kernel image with the MP and PnP
// symbols, Plug-and-Play nodes with resource data, the device database and
// every console file. The strace test and the benchmark run on it, and the
// fuzz seeds are cut from its pieces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/image.h"

namespace tavotest::rich {

inline constexpr char host[] = "richbox";
inline constexpr long long epoch = 932564522;  // Wed Jul 21 13:42:02 1999

struct Region {
    uint32_t address;
    Bytes bytes;
};

// Physical memory of the first megabyte, as regions over zeros.
std::vector<Region> firmware_regions();

// Resource data of the Plug-and-Play nodes, one list of tags per node.
std::vector<std::vector<Bytes>> pnp_node_tags();

// Text files by their path inside the image ("usr/lib/tavo/eisa.cfg").
struct TextFile {
    std::string path;
    std::string text;
};
std::vector<TextFile> text_files();

// Writes the whole machine into the image, machine.json included.
void build(MachineImage &image);

}  // namespace tavotest::rich
