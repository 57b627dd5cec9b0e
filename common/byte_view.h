// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes as they were read from firmware or a driver: every load is bounded
// by what was actually read, and a load past the end reads as zero, so a
// structure shorter than its layout shows zeros rather than whatever lies
// beyond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class ByteView {
public:
    explicit ByteView(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint32_t length() const { return static_cast<uint32_t>(bytes_.size()); }
    uint8_t u8(size_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
    uint16_t u16(size_t i) const { return static_cast<uint16_t>(u8(i) | u8(i + 1) << 8); }
    uint32_t u32(size_t i) const { return static_cast<uint32_t>(u16(i)) | static_cast<uint32_t>(u16(i + 2)) << 16; }

private:
    std::span<const uint8_t> bytes_;
};
