// The MP report's checks of firmware structures, on the bytes actually read.
#pragma once

#include <cstdint>
#include <span>

// The byte that makes the sum of the bytes 0.
int calc_checksum(std::span<const uint8_t> bytes);
// Non-zero when the bytes begin with a valid MP floating structure.
int valid_floating_structure(std::span<const uint8_t> bytes);
