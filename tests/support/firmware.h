// SPDX-License-Identifier: GPL-2.0-or-later
// Firmware fixtures for machine images: option ROMs, the system BIOS area,
// MP floating structures and configuration tables, with checksums computed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/image.h"

namespace tavotest::firmware {

inline constexpr const char *kHost = "fwhost";
inline constexpr long long kEpoch = 946684800;  // Sat Jan  1 00:00:00 2000

// Gives the image a host name, a start time and a first megabyte of zeros,
// then saves machine.json (callers may add to `machine` and save again).
void basic_machine(MachineImage &image);

struct Text {
    size_t offset;
    std::string text;
};

// An option ROM of `size` bytes: 0x55 0xAA, the length byte, the texts at
// their offsets, and a last byte that makes the bytes sum to 0 modulo 256
// (to 1 when valid_sum is false).
Bytes option_rom(size_t size, uint8_t length_byte, const std::vector<Text> &texts = {}, bool valid_sum = true);
// The usual case: length byte `units`, `units` x 512 bytes.
Bytes option_rom(uint8_t units, const std::vector<Text> &texts = {}, bool valid_sum = true);

// The system BIOS area 0xE0000-0xFFFFF: the release date at 0xFFFF5, the
// model byte at 0xFFFFE, the texts at their physical addresses.
Bytes bios_area(std::string_view date, uint8_t model, const std::vector<Text> &texts = {});
void write_bios_area(const MachineImage &image, const Bytes &area);

// An MP floating structure with a correct checksum (or one off by one).
struct Floating {
    uint32_t config_addr = 0;
    uint8_t length = 1;
    uint8_t revision = 4;
    uint8_t feature1 = 0;
    uint8_t feature2 = 0;
    uint8_t feature3 = 0;
    uint8_t feature4 = 0;
    uint8_t feature5 = 0;
    bool valid_sum = true;
};
Bytes mp_floating(const Floating &f);

// An MP configuration table: the 44-byte header and the base entries, with
// entry_count, the base table length and the checksum filled in.
class MpTable {
public:
    std::string oem = "OEMCORP ";
    std::string product = "PRODUCT 1234";
    uint32_t oem_addr = 0;
    uint16_t oem_size = 0;
    uint32_t local_addr = 0xFEE00000;
    uint8_t revision = 4;
    std::optional<uint16_t> entry_count;  // overrides the count of entries

    MpTable &processor(uint8_t apic_id, uint8_t apic_version, uint8_t flags, uint32_t signature, uint32_t features);
    // The bus type is blank-padded (or cut) to 6 characters.
    MpTable &bus(uint8_t id, std::string_view type);
    MpTable &bus_raw(uint8_t id, const Bytes &six_type_bytes);
    MpTable &ioapic(uint8_t id, uint8_t version, uint8_t flags, uint32_t address);
    // entry_type 3 (I/O interrupt) or 4 (local interrupt).
    MpTable &interrupt(uint8_t entry_type, uint8_t intr_type, uint16_t flags, uint8_t source_bus, uint8_t source_irq,
                       uint8_t apic_id, uint8_t apic_pin);
    // Any bytes, counted as one entry.
    MpTable &raw(const Bytes &entry);

    Bytes build() const;

private:
    Bytes entries_;
    uint16_t count_ = 0;
};

// Where the BIOS data area keeps the segment of the extended BIOS data area.
void ebda_segment(const MachineImage &image, uint16_t segment);
// The platform's low-memory pointer block naming an area to search.
void low_memory_pointer(const MachineImage &image, uint32_t area);

}  // namespace tavotest::firmware
