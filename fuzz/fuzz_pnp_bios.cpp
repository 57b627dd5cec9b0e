// SPDX-License-Identifier: GPL-2.0-or-later
// The verbose ISA Plug-and-Play report's search for the PnP BIOS
// installation structure, on whatever physical memory holds. The driver
// answers a BIOS bus without nodes. The input is memory records (see
// support.h); verbose is always on, since only then is the search made.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/settings.h"
#include "reports/isa.h"
#include "reports/reports.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view rest = fuzz::take_options({reinterpret_cast<const char *>(data), size});
    verbose = 1;
    std::span<const uint8_t> records(reinterpret_cast<const uint8_t *>(rest.data()), rest.size());
    fuzz::reset_image(R"({"hostname": "fuzz", "time": 0, "pnp": {"type": 1, "node_size": 16}})");
    fuzz::write_memory_records(records);
    fuzz::use_image();
    reset_isa_state();
    report_isa(fuzz::sink());
    return 0;
}
