// SPDX-License-Identifier: GPL-2.0-or-later
// Bus overview: the report of every bus found, from the overview's own list.
#include <iterator>

#include "common/output.h"
#include "reports/reports.h"

const char *const callme_bus[] = {"bus", "all_bus", "all_buss", nullptr};
const char short_help_bus[] = "Info on all CPU busses found";

namespace {

struct bus_entry {
    int (*have)();
    int (*say)();
    void (*report)(FILE *out);
};

// The order of the overview's sections.
constexpr bus_entry bus_lst[] = {
    {have_isa, say_isa, report_isa},
    {have_eisa, say_eisa, report_eisa},
    {have_mca, say_mca, report_mca},
    {have_pci, say_pci, report_pci},
    {have_pcmcia, say_pcmcia, report_pcmcia},
};
static_assert(std::size(bus_lst) == 5);

// First answer that is non-zero wins; the later tests are not called.
int any_bus(int (*bus_entry::*test)()) {
    for (const bus_entry &bus : bus_lst)
        if ((bus.*test)()) return 1;
    return 0;
}

}  // namespace

int have_bus() { return any_bus(&bus_entry::have); }

int say_bus() { return any_bus(&bus_entry::say); }

void report_bus(FILE *out) {
    int found = 0;
    for (const bus_entry &bus : bus_lst) {
        if (!bus.have()) continue;
        bus.report(out);
        ++found;
    }
    if (found == 0) {
        report_when(out, "bus");
        fputs("    No busses found!\n", out);
    }
}
