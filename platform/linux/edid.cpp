// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/edid.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// Decodes a monitor's EDID bytes into fields, and works out a refresh rate and a physical size
// from them. decode_edid checks the fixed header, then reads the bytes through Block, one block of
// up to 128 bytes at a time. Descriptors and extensions are reached only once the base block is
// whole and adds up; otherwise the result holds just the header fields and a note. refresh_hz and
// monitor_size work on the decoded values alone.
constexpr uint8_t edid_header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t descriptor_size = 18;
// The last descriptor ends at 108 + 18 = 126, just before the extension count in byte 126 and the
// checksum in byte 127.
constexpr size_t descriptor_offsets[] = {54, 72, 90, 108};

// One block's bytes, as many as were given: a load past them reads 0.
class Block {
public:
    explicit Block(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t size() const { return bytes_.size(); }
    uint8_t u8(size_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
    uint16_t le16(size_t i) const { return static_cast<uint16_t>(u8(i) | u8(i + 1) << 8); }
    // The upper half is widened before the shift: as a promoted int, 0x8000 or more would be
    // shifted into the sign bit.
    uint32_t le32(size_t i) const { return le16(i) | static_cast<uint32_t>(le16(i + 2)) << 16; }
    bool whole() const { return bytes_.size() == edid_block_size; }
    // A whole block whose bytes add up to 0 modulo 256.
    bool adds_up() const {
        // A block that was cut short can add up to 0 by chance, and one of no bytes does.
        if (!whole()) return false;
        unsigned sum = 0;
        for (uint8_t b : bytes_) sum += b;
        return sum % 256 == 0;
    }

private:
    std::span<const uint8_t> bytes_;
};

// fmt may hold at most two conversions, both for unsigned. The parameters convert size_t arguments
// such as edid_block_size to that type; text past 159 characters is cut.
std::string format(const char *fmt, unsigned a, unsigned b = 0) {
    char text[160];
    snprintf(text, sizeof text, fmt, a, b);
    return text;
}

EdidTiming detailed_timing(const Block &b, size_t at) {
    EdidTiming t;
    t.pixel_clock_khz = static_cast<uint32_t>(b.le16(at)) * 10;
    // Sizes have twelve bits: the low eight in a byte of their own, the high four in half of a
    // shared byte. Bytes 2 to 4 of 0x80, 0x18, 0x71 give hactive 0x780 = 1920 and hblank 0x118 =
    // 280.
    t.hactive = static_cast<uint16_t>(b.u8(at + 2) | (b.u8(at + 4) & 0xF0) << 4);
    t.hblank = static_cast<uint16_t>(b.u8(at + 3) | (b.u8(at + 4) & 0x0F) << 8);
    t.vactive = static_cast<uint16_t>(b.u8(at + 5) | (b.u8(at + 7) & 0xF0) << 4);
    t.vblank = static_cast<uint16_t>(b.u8(at + 6) | (b.u8(at + 7) & 0x0F) << 8);
    t.width_mm = static_cast<uint16_t>(b.u8(at + 12) | (b.u8(at + 14) & 0xF0) << 4);
    t.height_mm = static_cast<uint16_t>(b.u8(at + 13) | (b.u8(at + 14) & 0x0F) << 8);
    t.interlaced = (b.u8(at + 17) & 0x80) != 0;
    return t;
}

// The text of a display descriptor: 13 bytes, ended by a line feed and
// padded with blanks. Bytes that are no printable ASCII become '?'.
std::string descriptor_text(const Block &b, size_t at) {
    std::string text;
    for (size_t i = at + 5; i < at + descriptor_size; ++i) {
        uint8_t c = b.u8(i);
        if (c == 0x0A || c == 0x00) break;
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void read_descriptors(const Block &b, Edid &edid) {
    for (size_t at : descriptor_offsets) {
        // A first word other than 0 is a pixel clock, so the descriptor is a timing; only the one
        // at offset 54 is kept. The others carry their type in byte 3.
        if (b.le16(at) != 0) {
            if (at == descriptor_offsets[0]) edid.preferred = detailed_timing(b, at);
            continue;
        }
        switch (b.u8(at + 3)) {
        case 0xFC:
            edid.name = descriptor_text(b, at);
            break;
        case 0xFF:
            edid.serial_text = descriptor_text(b, at);
            break;
        case 0xFE:
            if (edid.text.empty()) edid.text = descriptor_text(b, at);
            break;
        default:
            break;
        }
    }
}

// Five bits a letter, with 1 for A: 0x4914 holds 18, 8 and 20, which is "RHT". A value outside 1
// to 26 or a set top bit makes the whole code invalid, so no partial name is returned.
std::string vendor_letters(uint16_t code) {
    std::string letters;
    for (int shift : {10, 5, 0}) {
        unsigned n = code >> shift & 0x1F;
        if (n < 1 || n > 26 || code & 0x8000) return {};
        letters += static_cast<char>('A' + n - 1);
    }
    return letters;
}

// A CTA-861 block's detailed timings: from the offset its byte 2 gives up
// to the checksum byte, while descriptors hold a pixel clock.
std::vector<EdidTiming> cta_timings(const Block &b) {
    std::vector<EdidTiming> timings;
    size_t at = b.u8(2);
    // A smaller offset, 0 included, would point into the block's own first four bytes.
    if (at < 4) return timings;
    // The comparison keeps descriptors off the checksum: one at 109 covers bytes 109 to 126 and is
    // read, one at 110 would take in byte 127.
    for (; at + descriptor_size < edid_block_size && b.le16(at) != 0; at += descriptor_size)
        timings.push_back(detailed_timing(b, at));
    return timings;
}

}  // namespace

std::optional<unsigned> refresh_hz(const EdidTiming &t) {
    // The sums and their product need 64 bits. With 2200 by 1125 pixels in all, total is
    // 2,475,000; a clock of 148,350 kHz gives 59.94, which the added half of total rounds to 60.
    uint64_t total = (uint64_t{t.hactive} + t.hblank) * (uint64_t{t.vactive} + t.vblank);
    if (total == 0) return std::nullopt;
    return static_cast<unsigned>((uint64_t{t.pixel_clock_khz} * 1000 + total / 2) / total);
}

const char *edid_extension_name(uint8_t tag) {
    switch (tag) {
    case 0x02: return "CTA-861";
    case 0x10: return "video timing";
    case 0x40: return "display information";
    case 0x50: return "localized strings";
    case 0x60: return "digital packet video link";
    case 0x70: return "DisplayID";
    case 0xF0: return "block map";
    case 0xFF: return "maker's own";
    default: return nullptr;
    }
}

std::optional<Edid> decode_edid(std::span<const uint8_t> bytes, std::vector<std::string> &notes) {
    if (bytes.size() < sizeof edid_header) {
        notes.push_back(format("EDID of %u bytes: too short for its header", static_cast<unsigned>(bytes.size())));
        return std::nullopt;
    }
    for (size_t i = 0; i < sizeof edid_header; ++i) {
        if (bytes[i] != edid_header[i]) {
            notes.push_back("EDID without its header: not read");
            return std::nullopt;
        }
    }
    Block base(bytes.first(std::min(bytes.size(), edid_block_size)));
    Edid edid;
    edid.vendor_code = static_cast<uint16_t>(base.u8(8) << 8 | base.u8(9));
    if (base.size() >= 10) edid.vendor = vendor_letters(edid.vendor_code);
    edid.product = base.le16(10);
    edid.serial = base.le32(12);
    edid.week = base.u8(16);
    // A byte of 0 means 1990, so a missing year is told by the block's size, not by the 0 that u8
    // returns.
    if (base.size() > 17) edid.year = static_cast<uint16_t>(1990 + base.u8(17));
    edid.version = base.u8(18);
    edid.revision = base.u8(19);
    if (!base.whole()) {
        notes.push_back(format("EDID base block of %u of its %u bytes: only its header is read",
                               static_cast<unsigned>(base.size()), edid_block_size));
        return edid;
    }
    if (!base.adds_up()) {
        notes.push_back(format("EDID base block does not add up (checksum byte 0x%02x): only its header is read",
                               base.u8(127)));
        return edid;
    }
    edid.checksum_ok = true;
    edid.digital = (base.u8(20) & 0x80) != 0;
    edid.width_cm = base.u8(21);
    edid.height_cm = base.u8(22);
    read_descriptors(base, edid);

    edid.extensions_declared = base.u8(126);
    // In range only because the checks above have returned for a base block of fewer than 128
    // bytes.
    std::span<const uint8_t> rest = bytes.subspan(edid_block_size);
    for (unsigned n = 1; n <= edid.extensions_declared; ++n) {
        if (rest.empty()) {
            notes.push_back(format("EDID declares %u extension blocks, %u given", edid.extensions_declared, n - 1));
            break;
        }
        Block block(rest.first(std::min(rest.size(), edid_block_size)));
        // rest is not empty here, so each round uses up at least one byte. A cut block counts as
        // given: with two declared and 72 bytes left, block 1 is noted as cut, then the next round
        // notes one given.
        rest = rest.subspan(block.size());
        EdidExtension extension;
        extension.tag = block.u8(0);
        extension.revision = block.u8(1);
        extension.checksum_ok = block.adds_up();
        if (!block.whole()) {
            notes.push_back(format("EDID extension block %u of %u bytes: only its tag is read", n,
                                   static_cast<unsigned>(block.size())));
        } else if (!extension.checksum_ok) {
            notes.push_back(format("EDID extension block %u does not add up: only its tag is read", n));
        } else if (extension.tag == 0x02) {
            extension.timings = cta_timings(block);
        }
        // Cut or failing blocks are kept too, with checksum_ok false and no timings, so that their
        // tags can still be shown.
        edid.extensions.push_back(std::move(extension));
    }
    // Bytes remain only when every declared block was taken, so this note and the one on missing
    // blocks exclude each other. The + 1 counts the base block.
    if (!rest.empty())
        notes.push_back(format("EDID: %u bytes after its %u blocks are not read", static_cast<unsigned>(rest.size()),
                               edid.extensions_declared + 1));
    return edid;
}

std::optional<MonitorSize> monitor_size(const Edid &edid) {
    std::optional<MonitorSize> basic, timing;
    if (edid.width_cm && edid.height_cm) basic = MonitorSize{edid.width_cm * 10u, edid.height_cm * 10u};
    if (edid.preferred && edid.preferred->width_mm && edid.preferred->height_mm)
        timing = MonitorSize{edid.preferred->width_mm, edid.preferred->height_mm};
    if (basic && timing) {
        // Centimetres are rounded; an image size more than a centimetre off
        // is some other figure (an aspect ratio, say).
        auto near = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) < 10; };
        return near(basic->width_mm, timing->width_mm) && near(basic->height_mm, timing->height_mm) ? timing : basic;
    }
    return basic ? basic : timing;
}

}  // namespace platform
