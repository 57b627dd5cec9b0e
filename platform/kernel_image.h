// The symbol table of a kernel image file, read through libelf.
#pragma once

#include <cstdint>

namespace platform {

// The value of name in the ELF symbol table of the file at path: 0 and the
// value, or -1 when the file cannot be read or lacks the symbol (a value of
// 0 counts as absent).
int nlist_symbol(const char *path, const char *name, uint64_t *value);

}  // namespace platform
