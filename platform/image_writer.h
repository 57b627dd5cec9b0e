// Writing a machine image's parts: machine.json from the model it parses
// into, and a kernel image that holds nothing but a symbol table.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/image_model.h"

namespace platform {

// machine.json text that parses back into the same model: one member a
// line, a processor's CPUID leaf a line, registers and counts in the
// hexadecimal a reader compares with a data sheet.
std::string machine_json_text(const MachineModel &machine);

// An ELF file whose symbol table holds these absolute symbols (and no code
// or data): 32-bit unless a value needs 64 bits.
std::string kernel_image_bytes(const std::map<std::string, uint64_t> &symbols);

}  // namespace platform
