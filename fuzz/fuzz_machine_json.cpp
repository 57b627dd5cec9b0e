// SPDX-License-Identifier: GPL-2.0-or-later
// machine.json: the validator never crashes, whatever the text; what it
// accepts, written out again, reads back the same, and drives every door it
// feeds through the reports that use them: the processor count and the
// processors' answers, the forbidden counter, the local APIC pages, the
// memory counts and the Plug-and-Play driver.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/settings.h"
#include "platform/image/model.h"
#include "platform/image/writer.h"
#include "reports/reports.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string error;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto model = platform::parse_machine(text, error);
    if (!model) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    auto again = platform::parse_machine(platform::machine_json_text(*model), error);
    if (!again || !(*again == *model)) __builtin_trap();
    fuzz::take_options({});
    verbose = 1;
    fuzz::reset_image(text);
    fuzz::use_image();  // the backend takes what the validator accepted
    fuzz::reset_reports();
    for (void (*report)(FILE *) : {report_cpu, report_ram, report_mp, report_isa}) report(fuzz::sink());
    verbose = 0;
    return 0;
}
