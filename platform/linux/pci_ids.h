// SPDX-License-Identifier: GPL-2.0-or-later
// Names of PCI vendors, devices, subsystems and classes from the pci.ids
// database that hwdata installs. The file is large and a machine holds few
// functions, so it is read once for a listing and only the names of the IDs
// that listing asks for are kept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace platform {

// The IDs whose names a listing needs.
struct PciIdsWanted {
    std::set<uint16_t> vendors;     // vendors and subsystem vendors
    std::set<uint32_t> devices;     // vendor << 16 | device
    std::set<uint64_t> subsystems;  // vendor << 48 | device << 32 | subsystem vendor << 16 | subsystem device
    std::set<uint32_t> classes;     // the 24-bit class code: class, subclass, programming interface

    void add_device(uint16_t vendor, uint16_t device) {
        vendors.insert(vendor);
        devices.insert(uint32_t{vendor} << 16 | device);
    }
    void add_subsystem(uint16_t vendor, uint16_t device, uint16_t subvendor, uint16_t subdevice) {
        vendors.insert(subvendor);
        subsystems.insert(uint64_t{vendor} << 48 | uint64_t{device} << 32 | uint32_t{subvendor} << 16 | subdevice);
    }
};

// The names found for the wanted IDs; nullptr for an ID the file does not name.
class PciNames {
public:
    // The file the names were read from; empty when none could be read.
    std::string source;
    // Its "Version:" comment; empty when it gives none.
    std::string version;

    const std::string *vendor(uint16_t vendor) const;
    const std::string *device(uint16_t vendor, uint16_t device) const;
    const std::string *subsystem(uint16_t vendor, uint16_t device, uint16_t subvendor, uint16_t subdevice) const;
    const std::string *class_name(uint8_t base) const;
    const std::string *subclass_name(uint8_t base, uint8_t sub) const;
    const std::string *prog_if_name(uint8_t base, uint8_t sub, uint8_t prog_if) const;

private:
    friend PciNames parse_pci_ids(FILE *stream, const PciIdsWanted &wanted);
    std::map<uint16_t, std::string> vendors_;
    std::map<uint32_t, std::string> devices_;
    std::map<uint64_t, std::string> subsystems_;
    // Keyed by the class code with the parts below the level named set to
    // 0, and the level (1 class, 2 subclass, 3 programming interface) on top.
    std::map<uint32_t, std::string> classes_;
};

// The names of the wanted IDs in pci.ids text read from stream. Lines that
// are not of the file's syntax are passed over, and what is indented below
// one belongs to nothing.
PciNames parse_pci_ids(FILE *stream, const PciIdsWanted &wanted);

// The names from the first readable of /usr/share/hwdata/pci.ids and
// /usr/share/misc/pci.ids (below the test root of other files, if set); a
// FIFO or a device at either path is no such file.
PciNames read_pci_ids(const PciIdsWanted &wanted);

}  // namespace platform
