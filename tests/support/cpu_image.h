// SPDX-License-Identifier: GPL-2.0-or-later
// Processor fixtures for machine images: CPUID answers of a processor and a
// stand-in for the platform's processor-status command.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/image.h"

namespace tavotest {

struct CpuSpec {
    std::string vendor = "GenuineIntel";  // leaf 0, at most 12 characters
    uint32_t id = 0;                       // leaf 1 EAX
    uint32_t features = 0;                 // leaf 1 EDX
    std::array<uint32_t, 4> leaf2{};       // leaf 2
    uint64_t tsc_hz = 0;
};

// The identification word of a processor.
constexpr uint32_t cpu_id(unsigned type, unsigned family, unsigned model, unsigned stepping) {
    return (type & 3) << 12 | (family & 0xF) << 8 | (model & 0xF) << 4 | (stepping & 0xF);
}

// A processor object of machine.json.
nlohmann::json cpu_json(const CpuSpec &cpu);
nlohmann::json cpus_json(const std::vector<CpuSpec> &cpus);

// A directory holding a processor-status command that prints fixed text, so
// that the report's closing section is the same on every host.
class FakeStatusCommand : public TempDir {
public:
    FakeStatusCommand();
    // PATH with the fake command first.
    std::pair<std::string, std::string> path_entry() const;
};

// What the fake command prints, without and with -v.
extern const char fake_status_text[];
extern const char fake_status_verbose_text[];

}  // namespace tavotest
