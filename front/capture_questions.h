// SPDX-License-Identifier: GPL-2.0-or-later
// What tavo-capture asks the machine beyond what the reports asked, so that
// a later version of a report finds what it needs in the image: the counts
// and clocks, every processor's CPUID ranges and local APIC page, the
// counter rates across one shared wait, the first MiB of physical memory,
// every node of the Plug-and-Play driver. The answers reach the recording
// through the doors; what is not kept there is returned.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/image/model.h"

namespace capture {

// The host name, the clock, the processor count and the memory counts.
void ask_machine_facts(platform::MachineModel &machine);

// Processors 0 up to count, as far as each can be bound: their CPUID
// answers and local APIC pages, kept by the recording per processor.
struct Processors {
    int bound = 0;
    // Where none could be bound: the answers of the processor the process runs on.
    std::map<uint32_t, std::array<uint32_t, 4>> unbound_leaves;
};
Processors ask_processors(long count);

// Each processor's counter rate in hertz (0 where it cannot be measured),
// bound to each of the count (or not bound at all); nullopt when the
// counter read faults.
std::optional<std::vector<uint64_t>> ask_counter_rates(int count, bool bound);

// The first MiB of physical memory, a page at a time.
void ask_low_memory();

// The Plug-and-Play driver's answers; nullopt when the machine has none.
std::optional<platform::PnpModel> ask_pnp();

}  // namespace capture
