// SPDX-License-Identifier: GPL-2.0-or-later
// Writing a machine image's parts: machine.json from the model it parses
// into, and a kernel image that holds nothing but a symbol table.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/image/model.h"

namespace platform {

// machine.json text that parses back into the same model: one member a
// line, a processor's CPUID leaf a line, registers and counts in the
// hexadecimal a reader compares with a data sheet.
std::string machine_json_text(const MachineModel &machine);

struct KernelSymbol {
    std::string name;
    uint64_t value;
};

// The ELF class of a kernel image: 32-bit unless a value needs 64 bits, or
// the one asked for (a 32-bit file cuts wider values to 32 bits).
enum class ElfClass { fit, elf32, elf64 };

// An ELF file whose symbol table holds these absolute symbols in this order
// (and no code or data).
std::string kernel_image_bytes(std::span<const KernelSymbol> symbols, ElfClass elf_class);
std::string kernel_image_bytes(const std::map<std::string, uint64_t> &symbols);

}  // namespace platform
