// What a machine image's machine.json says, validated in full.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pnp_model.h"

namespace platform {

struct CpuModel {
    std::map<uint32_t, std::array<uint32_t, 4>> cpuid;      // leaf -> EAX, EBX, ECX, EDX
    uint64_t tsc_hz = 0;
    std::optional<std::map<uint32_t, uint32_t>> lapic;      // register offset -> value
};

struct MemoryModel {
    std::optional<long> pagesize, total, usable, general, dedicated;
};

struct MachineModel {
    bool hostname_given = false;
    std::optional<std::string> hostname;  // given as null: the query fails
    std::optional<long long> time;
    std::optional<long> num_cpu;
    std::vector<CpuModel> cpus{CpuModel{}};
    bool rdtsc_forbidden = false;
    MemoryModel memory;
    std::optional<PnpModel> pnp;
};

// Parses and validates machine.json; on a fault returns nullopt and says
// what and where in error.
std::optional<MachineModel> parse_machine(std::string_view text, std::string &error);

// The EISA compressed ID of a text like "PNP0501".
std::optional<std::array<uint8_t, 4>> eisa_id_from_text(std::string_view text);

// An absolute path with "." and ".." resolved lexically, never above "/";
// a relative path comes back unchanged.
std::string normalize_absolute(std::string_view path);

}  // namespace platform
