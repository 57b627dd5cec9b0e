// SPDX-License-Identifier: GPL-2.0-or-later
// Linux's Plug-and-Play devices as their sysfs files print them: the
// settings the firmware allows ("options") and those assigned now
// ("resources"), read into plain records. Nothing here knows the resource
// data or registers they are turned into.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::pnp_text {

// Bits of a memory descriptor's information byte that give the width.
constexpr uint8_t memory_width_mask = 0x18, memory_16bit = 0x08, memory_8and16bit = 0x10, memory_32bit = 0x18;

std::vector<std::string_view> split(std::string_view s, std::string_view separator);
// The lines of text that hold more than blanks.
std::vector<std::string_view> lines_of(std::string_view text);
// A number as the kernel prints it: "0x3f8" (or "0") for addresses, decimal
// for interrupts and channels.
std::optional<uint64_t> number(std::string_view s);

// ---- the settings the firmware allows ("options") ----

struct PortOption {
    uint64_t min, max;
    uint64_t align;  // as printed: the alignment minus one, 0 for an alignment of 0 or 1
    uint64_t size;
    bool decode16;
};

struct IrqOption {
    std::vector<uint64_t> irqs;
    uint8_t flags;  // the IRQ descriptor's information bits
};

struct DmaOption {
    uint8_t mask;
    uint8_t flags;  // the DMA descriptor's flag byte
};

struct MemOption {
    uint64_t min, max, align, size;
    uint8_t flags;  // the memory descriptor's information byte
};

using OptionResource = std::variant<PortOption, IrqOption, DmaOption, MemOption>;

// One line of options as a resource choice; nullopt when it is none Linux prints.
std::optional<OptionResource> parse_option(std::string_view line);

// "Dependent: 01 - Priority preferred": the Start Dependent Function's
// priority byte; nullopt when the line opens no dependent set.
std::optional<uint8_t> dependent_priority(std::string_view line);

// Every choice of an options file, dependent or not, in order.
std::vector<OptionResource> all_options(std::string_view options);

// ---- the settings assigned now ("resources") ----

enum class Kind { io, mem, irq, dma, other };

struct Current {
    Kind kind = Kind::other;
    uint64_t start = 0, end = 0;
    bool disabled = false;
    std::string_view text;
    uint64_t length() const { return end - start + 1; }
};

struct CurrentSettings {
    std::optional<bool> active;
    std::vector<Current> resources;
};

// The records point into text, which must outlive them.
CurrentSettings parse_resources(std::string_view text);

// The device number of a name "00:04" (hexadecimal, as Linux writes it).
std::optional<int32_t> device_number(std::string_view name);

}  // namespace platform::pnp_text
