// SPDX-License-Identifier: GPL-2.0-or-later
// The symbol table of a kernel image file, read through libelf.
#pragma once

#include <cstdint>

namespace platform {

// The value of name in the ELF symbol table of the file open on fd (the
// full symbol table, or the dynamic one when the file has none): 0 and the
// value, or -1 when the file cannot be read as ELF or lacks the symbol. A
// value of 0 counts as absent. The descriptor stays open.
int elf_symbol(int fd, const char *name, uint64_t *value);

}  // namespace platform
