// SPDX-License-Identifier: GPL-2.0-or-later
// The MP report on whatever physical memory holds: the floating structure
// scan of the extended BIOS data area, the low-memory pointer block and the
// BIOS area, each configuration table and its entries, and the local APIC
// pages. The input is memory records (see support.h), after an optional
// options line.
#include <cstddef>
#include <cstdint>
#include <span>

#include "reports/mp.h"
#include "reports/reports.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view rest = fuzz::take_options({reinterpret_cast<const char *>(data), size});
    std::span<const uint8_t> records(reinterpret_cast<const uint8_t *>(rest.data()), rest.size());
    fuzz::reset_image(R"({"hostname": "fuzz", "time": 0, "num_cpu": 2, "cpus": [{}, {}]})");
    fuzz::write_memory_records(records);
    fuzz::use_image();
    reset_mp_state();
    report_mp(fuzz::sink());
    // A table wherever the first record lies, whether or not a floating
    // structure points at it.
    if (records.size() >= 6) {
        uint32_t address = static_cast<uint32_t>(records[0] | records[1] << 8 | records[2] << 16) |
                           static_cast<uint32_t>(records[3]) << 24;
        pcmp_cfgtable(fuzz::sink(), address);
    }
    return 0;
}
