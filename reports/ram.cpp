// SPDX-License-Identifier: GPL-2.0-or-later
// The memory report: four totals the platform keeps, as sizes with units.
#include "reports/ram.h"

#include "common/output.h"
#include "platform/platform.h"
#include "reports/reports.h"

// Multiplies the page size, read once, by the page count queried for each row of a constant table,
// and prints the product as text. A failed count spoils only its own line; a failed page size
// makes every line unknown.
const char *const callme_ram[] = {"ram", "mem", "memory", nullptr};
const char short_help_ram[] = "System memory statistics";

int have_ram() { return 1; }
int say_ram() { return have_ram(); }

namespace {

constexpr double oneK = 1024.0;
constexpr double oneM = 1048576.0;

struct memory_line {
    platform::MemQuery query;
    // Needs exactly one %s, since fprintf passes it a single string.
    const char *format;
};

constexpr memory_line memory_lines[] = {
    {platform::MemQuery::total, "    Total Memory:\t %s\n"},
    {platform::MemQuery::usable, "    Usable Memory:\t %s\n"},
    {platform::MemQuery::general, "    General Memory:\t %s\n"},
    {platform::MemQuery::dedicated, "    Dedicated Memory:\t %s\n"},
};
static_assert(sizeof memory_lines / sizeof memory_lines[0] == 4);

// Shown where the platform cannot tell a count: never mistaken for a size.
constexpr char unknown_size[] = "unknown";

}  // namespace

const char *mem_size_str(uint64_t bytes) {
    static char text[64];
    double v = static_cast<double>(bytes);
    double divisor = 1;
    const char *unit = "";
    if (v >= oneM) {
        divisor = oneM;
        unit = "M";
    } else if (v >= oneK) {
        divisor = oneK;
        unit = "K";
    }
    // Rounds to hundredths after the unit is chosen, so 1048575 bytes give 102400 hundredths and
    // print as 1024 Kb, not 1 Mb.
    auto hundredths = static_cast<uint64_t>(v / divisor * 100 + 0.5);
    snprintf(text, sizeof text, "%6g %sb", static_cast<double>(hundredths) / 100, unit);
    return text;
}

void report_ram(FILE *out) {
    report_when(out, "memory");
    long page = platform::page_size();
    for (const memory_line &line : memory_lines) {
        long pages = platform::memory_pages(line.query);
        // Negative values must stop here, before the unsigned cast below would turn them into huge
        // counts.
        if (page < 0 || pages < 0) {
            fprintf(out, line.format, unknown_size);
            continue;
        }
        // The product of two longs always fits in 128 bits, so the 64-bit limit can be tested
        // afterwards.
        auto bytes = static_cast<unsigned __int128>(page) * static_cast<unsigned long>(pages);
        fprintf(out, line.format, bytes > UINT64_MAX ? unknown_size : mem_size_str(static_cast<uint64_t>(bytes)));
    }
}
