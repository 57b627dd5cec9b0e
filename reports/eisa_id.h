// SPDX-License-Identifier: GPL-2.0-or-later
// EISA compressed IDs, shared by the EISA and ISA Plug-and-Play reports and
// the resource decoder: their text forms and the identification block that
// names a device from the database.
//
// A compressed ID is four bytes: three 5-bit letter codes packed into bytes
// 0-1, a 12-bit product number and a 4-bit revision in bytes 2-3.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

using eisa_id = std::span<const uint8_t, 4>;

// The three-letter vendor key, in a buffer overwritten by the next call.
const char *eisa_vendor_key(eisa_id id);
// "!" key, product word in four upper-case hex digits, ".CFG"; in a buffer
// overwritten by the next call (it also overwrites the key buffer).
const char *eisa_cfg_name(eisa_id id);
// Byte 2 high, byte 3 low: the product number and revision.
inline uint16_t eisa_product_word(eisa_id id) { return static_cast<uint16_t>(id[2] << 8 | id[3]); }

// The identification block of one device ID, each line led by indent.
void PnPvendorID(FILE *file, const char *indent, eisa_id id);
