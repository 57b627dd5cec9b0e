// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/firmware.h"

#include <stdexcept>

namespace tavotest::firmware {

namespace {

// Builds firmware structures as byte buffers and writes some of them into the memory of a machine
// image. Texts are copied into buffers of fixed size, and one that does not fit throws instead of
// growing the buffer. Checksums are set last, once the other bytes are in place, so a later change
// to a buffer makes its sum wrong. An MpTable gathers entries through chained calls that all end
// in raw(), and build() then puts the header in front of them.
void place(Bytes &b, size_t offset, std::string_view text) {
    if (offset + text.size() > b.size()) throw std::out_of_range("text does not fit the fixture");
    for (size_t k = 0; k < text.size(); ++k) b[offset + k] = static_cast<uint8_t>(text[k]);
}

}  // namespace

void basic_machine(MachineImage &image) {
    image.machine["hostname"] = kHost;
    image.machine["time"] = kEpoch;
    // One megabyte, which just takes in the BIOS area: 0xE0000 + 0x20000 = 0x100000.
    image.set_mem_size(0x100000);
    image.save();
}

Bytes option_rom(size_t size, uint8_t length_byte, const std::vector<Text> &texts, bool valid_sum) {
    // Three header bytes and the checksum, which would otherwise fall on the header.
    if (size < 4) throw std::invalid_argument("an option ROM needs room for its checksum byte");
    Bytes rom(size, 0);
    rom[0] = 0x55;
    rom[1] = 0xAA;
    // Independent of the real size, so a ROM can claim a length it does not have.
    rom[2] = length_byte;
    for (const Text &t : texts) {
        // The last byte is reserved: in 512 bytes, a text at 500 may have 11 characters, but 12
        // would reach byte 511.
        if (t.offset + t.text.size() >= size) throw std::out_of_range("text covers the checksum byte");
        place(rom, t.offset, t.text);
    }
    // For a bad sum the right value is raised by one, and the cast wraps 255 to 0.
    rom[size - 1] = static_cast<uint8_t>(checksum_byte(rom, size - 1) + (valid_sum ? 0 : 1));
    return rom;
}

Bytes option_rom(uint8_t units, const std::vector<Text> &texts, bool valid_sum) {
    // A unit is 512 bytes, so 8 units make 4096; 0 units throws for lack of room.
    return option_rom(units * 512u, units, texts, valid_sum);
}

Bytes bios_area(std::string_view date, uint8_t model, const std::vector<Text> &texts) {
    constexpr uint32_t base = 0xE0000;
    Bytes area(0x20000, 0);
    // Offsets are physical addresses here, not positions in the buffer as in option_rom: 0xFE000
    // lands at 0x1E000. They must not lie below base.
    for (const Text &t : texts) place(area, t.offset - base, t.text);
    place(area, 0xFFFF5 - base, date);
    // Set after the date, so a date too long for its place cannot change the model.
    area[0xFFFFE - base] = model;
    return area;
}

void write_bios_area(const MachineImage &image, const Bytes &area) { image.write_mem(0xE0000, area); }

Bytes mp_floating(const Floating &f) {
    Bytes b = bytes({'_', 'M', 'P', '_'});
    put32(b, 4, f.config_addr);
    put8(b, 8, f.length);
    put8(b, 9, f.revision);
    put8(b, 11, f.feature1);
    put8(b, 12, f.feature2);
    put8(b, 13, f.feature3);
    put8(b, 14, f.feature4);
    put8(b, 15, f.feature5);
    // Byte 10 is passed over above and filled last, since the feature bytes behind it count in the
    // sum too.
    b[10] = static_cast<uint8_t>(checksum_byte(b, 10) + (f.valid_sum ? 0 : 1));
    return b;
}

MpTable &MpTable::processor(uint8_t apic_id, uint8_t apic_version, uint8_t flags, uint32_t signature,
                            uint32_t features) {
    // The entry type of a processor is 0, which the zero fill already gives; this entry has 20
    // bytes, the other kinds 8.
    Bytes e(20, 0);
    e[1] = apic_id;
    e[2] = apic_version;
    e[3] = flags;
    put32(e, 4, signature);
    put32(e, 8, features);
    return raw(e);
}

MpTable &MpTable::bus(uint8_t id, std::string_view type) {
    std::string padded(type.substr(0, 6));
    // "PCI" becomes "PCI" and three spaces. bus_raw fills up with zero bytes instead, for types
    // that are not padded this way.
    padded.resize(6, ' ');
    return bus_raw(id, Bytes(padded.begin(), padded.end()));
}

MpTable &MpTable::bus_raw(uint8_t id, const Bytes &six_type_bytes) {
    Bytes e = bytes({1, id});
    for (size_t k = 0; k < 6; ++k) e.push_back(k < six_type_bytes.size() ? six_type_bytes[k] : 0);
    return raw(e);
}

MpTable &MpTable::ioapic(uint8_t id, uint8_t version, uint8_t flags, uint32_t address) {
    Bytes e = bytes({2, id, version, flags});
    put32(e, 4, address);
    return raw(e);
}

MpTable &MpTable::interrupt(uint8_t entry_type, uint8_t intr_type, uint16_t flags, uint8_t source_bus,
                            uint8_t source_irq, uint8_t apic_id, uint8_t apic_pin) {
    Bytes e = bytes({entry_type, intr_type});
    put16(e, 2, flags);
    put8(e, 4, source_bus);
    put8(e, 5, source_irq);
    put8(e, 6, apic_id);
    put8(e, 7, apic_pin);
    return raw(e);
}

MpTable &MpTable::raw(const Bytes &entry) {
    entries_.insert(entries_.end(), entry.begin(), entry.end());
    // Counts one entry for each call, whatever the length of its bytes, which is not checked.
    ++count_;
    return *this;
}

Bytes MpTable::build() const {
    Bytes t(44, 0);
    place(t, 0, "PCMP");
    // Header and entries together: a processor and a bus give 44 + 20 + 8 = 72.
    put16(t, 4, static_cast<uint16_t>(44 + entries_.size()));
    put8(t, 6, revision);
    std::string o = oem, p = product;
    // Resizing pads short names with spaces and cuts long ones, so each fills its field exactly.
    o.resize(8, ' ');
    p.resize(12, ' ');
    place(t, 8, o);
    place(t, 16, p);
    put32(t, 28, oem_addr);
    put16(t, 32, oem_size);
    // A set entry_count replaces the real count, so the header can disagree with the entries.
    put16(t, 34, entry_count.value_or(count_));
    put32(t, 36, local_addr);
    t.insert(t.end(), entries_.begin(), entries_.end());
    t[7] = checksum_byte(t, 7);
    return t;
}

void ebda_segment(const MachineImage &image, uint16_t segment) {
    Bytes b;
    // The word holds a segment, not an address: 0x9FC0 stands for 0x9FC00.
    put16(b, 0, segment);
    image.write_mem(0x40E, b);
}

void low_memory_pointer(const MachineImage &image, uint32_t area) {
    Bytes magic, where;
    put32(magic, 0, 0x0FEEDBAC);
    put32(where, 0, area);
    image.write_mem(0x974, magic);
    image.write_mem(0x808, where);
}

}  // namespace tavotest::firmware
