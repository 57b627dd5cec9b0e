// SPDX-License-Identifier: GPL-2.0-or-later
// The EDID a monitor gives its display output (Linux shows it whole in
// /sys/class/drm/card*-*/edid): a base block of 128 bytes, its extension
// blocks after it. Every field is read from bytes actually given; a block
// whose bytes do not add up to 0 (or that is cut short) is trusted no
// further than its header, and a note says so.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

inline constexpr size_t edid_block_size = 128;

// A detailed timing descriptor.
struct EdidTiming {
    uint32_t pixel_clock_khz = 0;
    uint16_t hactive = 0, hblank = 0, vactive = 0, vblank = 0;
    uint16_t width_mm = 0, height_mm = 0;  // the image size
    bool interlaced = false;
};

// The timing's refresh rate in Hz, rounded; nullopt when its totals are 0.
std::optional<unsigned> refresh_hz(const EdidTiming &timing);

struct EdidExtension {
    uint8_t tag = 0;
    uint8_t revision = 0;
    bool checksum_ok = false;
    // CTA-861 only, from a block that adds up: its detailed timings.
    std::vector<EdidTiming> timings;
};

// What the name of an extension's tag is ("CTA-861"); nullptr for a tag
// no standard names.
const char *edid_extension_name(uint8_t tag);

struct Edid {
    bool checksum_ok = false;  // the base block is whole and adds up to 0
    // The header: maker, product, serial number, date and version; the
    // fields a short block does not reach are 0.
    uint16_t vendor_code = 0;  // big endian, three letters of five bits
    std::string vendor;        // "RHT"; empty when the code is no three letters
    uint16_t product = 0;
    uint32_t serial = 0;
    uint8_t week = 0;          // 0xFF: year is the model year
    uint16_t year = 0;         // 0 when not given
    uint8_t version = 0, revision = 0;
    // Only from a base block that adds up.
    bool digital = false;
    uint8_t width_cm = 0, height_cm = 0;
    std::optional<EdidTiming> preferred;  // the first detailed timing
    std::string name;                     // the monitor name descriptor
    std::string serial_text;              // the serial number descriptor
    std::string text;                     // an unspecified text descriptor
    unsigned extensions_declared = 0;
    std::vector<EdidExtension> extensions;  // those actually given
};

// The EDID in bytes: nullopt (and a note) when they do not begin with its
// fixed header. Notes name what was not trusted or not given.
std::optional<Edid> decode_edid(std::span<const uint8_t> bytes, std::vector<std::string> &notes);

// The monitor's size in millimetres: the preferred timing's image size where
// it agrees with the basic size in centimetres (which it refines), else the
// basic size, else the timing's; nullopt when the EDID gives none.
struct MonitorSize {
    unsigned width_mm, height_mm;
};
std::optional<MonitorSize> monitor_size(const Edid &edid);

}  // namespace platform
