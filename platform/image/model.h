// SPDX-License-Identifier: GPL-2.0-or-later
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
    bool operator==(const CpuModel &) const = default;
};

struct MemoryModel {
    std::optional<long> pagesize, total, usable, general, dedicated;
    // What the counts noted for the debug stream when first asked (a source
    // that could not be read).
    std::vector<std::string> notes;
    bool operator==(const MemoryModel &) const = default;
};

// What a shell command line wrote and how it ended, or that it could not
// be started at all.
struct CommandModel {
    std::string out;  // the bytes written to standard output
    std::string err;  // the bytes written to standard error
    int status = 0;   // exit status, 0 to 255
    bool started = true;
    bool operator==(const CommandModel &) const = default;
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
    // What the driver noted for the debug stream when it was opened.
    std::vector<std::string> pnp_notes;
    std::map<std::string, CommandModel> commands;  // command line -> what it printed
    std::map<std::string, int> open_errors;        // absolute path -> errno of every open
    // What the first open of a path noted for the debug stream.
    std::map<std::string, std::vector<std::string>> file_notes;  // absolute path -> notes
    bool operator==(const MachineModel &) const = default;
};

// Parses and validates machine.json; on a fault returns nullopt and says
// what and where in error.
std::optional<MachineModel> parse_machine(std::string_view text, std::string &error);

// The EISA compressed ID of a text like "PNP0501".
std::optional<std::array<uint8_t, 4>> eisa_id_from_text(std::string_view text);

// The bytes a string of machine.json stands for: each character is the byte
// of its number, U+0000 to U+00FF; nullopt when a character lies above.
// The text is UTF-8, as the JSON parser hands it over.
std::optional<std::string> bytes_from_text(std::string_view text);
// The UTF-8 text that stands for bytes in that way.
std::string text_from_bytes(std::string_view bytes);

// The errno value of a name like "EACCES", if this system knows the name.
std::optional<int> errno_from_name(std::string_view name);

// An absolute path with "." and ".." resolved lexically, never above "/";
// a relative path comes back unchanged.
std::string normalize_absolute(std::string_view path);

// The names between the slashes of a path, empty ones left out.
std::vector<std::string_view> path_components(std::string_view path);

}  // namespace platform
