// SPDX-License-Identifier: GPL-2.0-or-later
// The system's own view of its configuration on a Linux machine: uname's
// -f listing (the kernel's names, the distribution's, the firmware's DMI
// attributes) and the hardware resource database the kernel examination
// utility's lumket command prints (interrupts, DMA channels, I/O and
// memory ranges).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// PRETTY_NAME of os-release text, its quoting undone.
std::optional<std::string> os_release_pretty_name(std::string_view text);

// One line of /proc/ioports or /proc/iomem: its nesting depth, the range as
// written and as numbers, and the owner.
struct ResourceRange {
    size_t depth = 0;
    std::string range;
    uint64_t start = 0, end = 0;
    std::string owner;
};

// The lines of such a file; lines of another form are passed over, and so
// are the kernel image's own ranges, which move at every boot.
std::vector<ResourceRange> parse_resource_ranges(std::string_view text);

// The database's lines of one such file ("io" or "mem"): the ranges with
// their nesting, the owners in one column; a single line where the kernel
// hides the ranges (every one reads 0) from the user.
std::string resource_range_lines(std::string_view type, std::string_view file, const std::vector<ResourceRange> &ranges);

// What the two commands print on this machine.
std::string system_configuration();
std::string resource_database();

}  // namespace platform
