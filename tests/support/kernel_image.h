// SPDX-License-Identifier: GPL-2.0-or-later
// Kernel image files for tests: an ELF file whose symbol table holds the
// given symbols, for the kernel symbol look-up.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavotest {

struct KernelSymbol {
    std::string name;
    uint64_t value;
};

// Writes an ELF executable (32-bit by default, 64-bit when elf64) at path,
// creating parent directories, whose .symtab holds the symbols.
void write_kernel_image(const std::string &path, const std::vector<KernelSymbol> &symbols, bool elf64 = false);

}  // namespace tavotest
