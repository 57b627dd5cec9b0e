// SPDX-License-Identifier: GPL-2.0-or-later
// The PCI driver configuration tool of a Linux machine: the functions of
// /sys/bus/pci/devices as its pcilong listing (a block of Key=Value lines
// per function, with names from pci.ids) and its resdump lines (one line of
// KEY=VALUE fields per function, addresses as /proc/ioports and /proc/iomem
// write them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/pci_ids.h"

namespace platform {

// One line of a function's resource file: first and last address, flags.
struct PciRange {
    uint64_t start = 0, end = 0, flags = 0;
};

// The lines of a resource file, in order; nullopt for a line that is not
// three hexadecimal numbers with the last address at or above the first.
// At most the lines a function can have are looked at.
std::vector<std::optional<PciRange>> parse_pci_resources(std::string_view text);

// "io e040-e05f (32)", "mem fe400000-fe403fff (16K, 64-bit, prefetchable)",
// "mem 000c0000-000dffff (128K, shadow copy)"; nullopt for a range of
// neither kind or an empty one. rom: the flags are a ROM's.
std::optional<std::string> pci_range_text(const PciRange &range, bool rom);

// A size as the listing writes it: bytes, or a whole number of K, M, G, T.
std::string pci_size_text(uint64_t bytes);

// A value read from a function's file, or why it could not be had.
template <typename T>
struct PciField {
    std::optional<T> value;
    std::string problem;  // "vendor: Permission denied", "class: garbled"
};

struct PciFunction {
    std::string name;  // the directory's: "0000:00:05.0"
    PciField<uint16_t> vendor, device;
    std::optional<uint16_t> subvendor, subdevice;
    PciField<uint32_t> class_code;  // class, subclass, programming interface
    PciField<uint8_t> revision;
    PciField<uint32_t> irq;  // 0: none
    std::vector<unsigned> msi_irqs;  // ascending
    bool msix = false;
    std::optional<std::string> driver;
    std::optional<std::string> physical_slot, iommu_group;
    std::optional<int64_t> numa_node;
    std::vector<std::optional<PciRange>> resources;
    // A bridge's secondary and subordinate buses.
    std::optional<unsigned> secondary_bus, subordinate_bus;
    std::optional<std::string> link_speed, max_link_speed;
    std::optional<unsigned> link_width, max_link_width;
};

// The functions of /sys/bus/pci/devices in address order; problem says why
// the directory could not be read (empty otherwise).
std::vector<PciFunction> read_pci_functions(std::string &problem);

// What the tool's two commands print for these functions.
std::string pcilong_text(const std::vector<PciFunction> &functions, const std::string &problem, const PciNames &names);
std::string resdump_text(const std::vector<PciFunction> &functions);

// The commands on this machine: its functions, read once for the run, and
// names from pci.ids.
std::string pci_long_listing();
std::string pci_resource_dump();

}  // namespace platform
