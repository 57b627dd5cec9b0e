// SPDX-License-Identifier: GPL-2.0-or-later
// The display of a Linux machine as its kernel's mode setting has it: each
// DRM card (/sys/class/drm/cardN, the adapter), its outputs
// (/sys/class/drm/cardN-PORT) and the mode set on each (the card's mode
// setting requests on /dev/dri/cardN, which any user who may open the node
// can make, or else the size of the card's framebuffer), and the EDID of
// each connected monitor. From them: the adapter assignment list and the
// adapter files, the monitor assignment list and the monitor files.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct DisplayMode {
    unsigned width = 0, height = 0;
    std::optional<unsigned> refresh_hz;  // unknown where only the framebuffer tells
    bool interlaced = false;
};

struct DisplayOutput {
    std::string name;  // "card0-Virtual-1"
    bool connected = false;
    std::optional<DisplayMode> mode;  // the mode set now
    std::vector<uint8_t> edid;
};

struct DisplayCard {
    std::string name;  // "card0"
    // The adapter's identifiers: its PCI vendor and device IDs in
    // hexadecimal, or else its bus and device names.
    std::string vendor, model;
    std::optional<uint16_t> pci_vendor, pci_device;
    std::string driver;              // the kernel driver
    std::string driver_description;  // as the driver describes itself; empty when not known
    std::optional<unsigned> bits_per_pixel;  // of the card's framebuffer
    std::vector<DisplayOutput> outputs;
};

// Names for the identifiers: PCI vendors and devices (vendor << 16 | device)
// from pci.ids, monitor makers by PNP ID from pnp.ids.
struct DisplayNames {
    std::map<uint16_t, std::string> pci_vendors;
    std::map<uint32_t, std::string> pci_devices;
    std::map<std::string, std::string> pnp_vendors;
};

// The files the cards give, by path; what an EDID did not give is noted.
std::map<std::string, std::string> display_files(const std::vector<DisplayCard> &cards, const DisplayNames &names,
                                                 std::vector<std::string> &notes);

// The maker names of the PNP IDs wanted, from pnp.ids text ("RHT\tRed Hat, Inc.").
std::map<std::string, std::string> parse_pnp_ids(std::string_view text, const std::vector<std::string> &wanted);

}  // namespace platform
