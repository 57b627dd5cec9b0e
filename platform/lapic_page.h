// SPDX-License-Identifier: GPL-2.0-or-later
// The local APIC page: the 4 KiB of physical memory at 0xFEE00000 where each
// processor finds the registers of its own local APIC, so that one address
// reads differently on each processor.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t lapic_page = 0xFEE00000;
inline constexpr uint32_t lapic_page_size = 0x1000;
inline constexpr uint32_t lapic_page_end = lapic_page + lapic_page_size;

inline bool starts_in_lapic_page(uint32_t address) { return address >= lapic_page && address < lapic_page_end; }

}  // namespace platform
