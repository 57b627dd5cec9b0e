// SPDX-License-Identifier: GPL-2.0-or-later
// The MP report's checks of firmware structures, on the bytes actually read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

// The byte that makes the sum of the bytes 0.
int calc_checksum(std::span<const uint8_t> bytes);
// Non-zero when the bytes begin with a valid MP floating structure.
int valid_floating_structure(std::span<const uint8_t> bytes);

// Prints the MP configuration table at addr, entry by entry.
void pcmp_cfgtable(FILE *out, unsigned long addr);
// Forgets the floating structures and buses seen (for runs that read another
// machine in the same process, as the fuzz targets do).
void reset_mp_state();
