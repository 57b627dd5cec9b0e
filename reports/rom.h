// SPDX-License-Identifier: GPL-2.0-or-later
// The ROM report's decoders, on the bytes actually read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

// The byte sum of a ROM image (0 for a good checksum).
unsigned char bios_sum(std::span<const uint8_t> rom);
// The maker identification text found in the ROM, or null.
const char *biosID(std::span<const uint8_t> rom);
// Prints the readable messages of the ROM.
void bios_strings(FILE *fp, std::span<const uint8_t> rom);
