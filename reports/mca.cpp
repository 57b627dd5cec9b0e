// SPDX-License-Identifier: GPL-2.0-or-later
// MicroChannel bus: there is no way to detect it here, so it is never
// present, never listed, and the bus overview never runs its report.
#include "common/output.h"
#include "reports/reports.h"

int have_mca() { return 0; }

int say_mca() { return have_mca(); }

void report_mca(FILE *out) {
    report_when(out, "MCA");
    fputs("    No MCA Bus found\n", out);
}
