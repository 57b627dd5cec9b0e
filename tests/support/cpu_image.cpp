// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/cpu_image.h"

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace tavotest {

// Makes processor entries for machine.json and a script that stands in for the processor-status
// command. Each CpuSpec becomes one object of CPUID leaves 0 to 2, and a list of them becomes an
// array in the same order. The script prints one of the two texts below, set between single
// quotes, so neither may contain a single quote.
const char fake_status_text[] = "0\ton-line   since 07/21/99 13:40:00\n";
const char fake_status_verbose_text[] = "Status of processor 0 as of: 07/21/99 13:42:02\n  %d sample, 100% busy\n";

namespace {

std::string hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

}  // namespace

nlohmann::json cpu_json(const CpuSpec &cpu) {
    char name[12] = {};
    // A shorter vendor is filled up with zero bytes and a longer one is cut at 12.
    std::memcpy(name, cpu.vendor.data(), std::min(cpu.vendor.size(), sizeof name));
    uint32_t words[3];
    std::memcpy(words, name, sizeof words);
    // The vendor text is EBX, EDX, ECX in that order.
    nlohmann::json leaves = nlohmann::json::object();
    // Registers are listed as EAX, EBX, ECX, EDX, so the last two words change places:
    // "GenuineIntel" is stored as "Genu", "ntel", "ineI".
    leaves["0"] = {hex(2), hex(words[0]), hex(words[2]), hex(words[1])};
    leaves["1"] = {hex(cpu.id), 0, 0, hex(cpu.features)};
    leaves["2"] = {hex(cpu.leaf2[0]), hex(cpu.leaf2[1]), hex(cpu.leaf2[2]), hex(cpu.leaf2[3])};
    nlohmann::json j = {{"cpuid", leaves}};
    // A rate of 0 leaves the key out.
    if (cpu.tsc_hz) j["tsc_hz"] = cpu.tsc_hz;
    return j;
}

nlohmann::json cpus_json(const std::vector<CpuSpec> &cpus) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto &c : cpus) a.push_back(cpu_json(c));
    return a;
}

FakeStatusCommand::FakeStatusCommand() {
    // Printing through '%s' keeps the "%d" of the verbose text as it stands.
    std::string script = "#!/bin/sh\nif [ \"$1\" = -v ]; then printf '%s' '";
    script += fake_status_verbose_text;
    script += "'; else printf '%s' '";
    script += fake_status_text;
    script += "'; fi\n";
    write_file("bin/psrinfo", script);
    fs::permissions(*this / "bin/psrinfo", fs::perms::owner_all);
}

std::pair<std::string, std::string> FakeStatusCommand::path_entry() const {
    return {"PATH", (*this / "bin") + ":/usr/bin:/bin"};
}

}  // namespace tavotest
