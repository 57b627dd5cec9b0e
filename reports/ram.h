// SPDX-License-Identifier: GPL-2.0-or-later
// The memory size formatter.
#pragma once

#include <cstdint>

// The byte count as "%6g %sb" with the unit K or M (M at most), two decimals
// kept; the text lives in a static buffer overwritten by the next call.
const char *mem_size_str(uint64_t bytes);
