// SPDX-License-Identifier: GPL-2.0-or-later
// The ROM report and the EISA signature on whatever physical memory holds,
// and the BIOS identification and message scans on the input's bytes
// themselves, held in a buffer of exactly their size. The input is memory
// records (see support.h), after an optional options line.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reports/eisa.h"
#include "reports/reports.h"
#include "reports/rom.h"
#include "support.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view rest = fuzz::take_options({reinterpret_cast<const char *>(data), size});
    std::span<const uint8_t> records(reinterpret_cast<const uint8_t *>(rest.data()), rest.size());
    fuzz::reset_image(R"({"hostname": "fuzz", "time": 0})");
    fuzz::write_memory_records(records);
    fuzz::use_image();
    reset_eisa_signature();
    report_rom(fuzz::sink());
    report_eisa(fuzz::sink());

    std::vector<uint8_t> exact(records.begin(), records.end());
    std::span<const uint8_t> rom(exact.data(), exact.size());
    (void)bios_sum(rom);
    (void)biosID(rom);
    bios_strings(fuzz::sink(), rom);
    return 0;
}
