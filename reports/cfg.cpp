// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration report: the platform's own view, copied from its commands.
#include "common/output.h"
#include "common/settings.h"
#include "reports/reports.h"

const char *const callme_cfg[] = {"cfg", "config", nullptr};
const char short_help_cfg[] = "Configuration information";

int have_cfg() { return 1; }
int say_cfg() { return have_cfg(); }

void report_cfg(FILE *out) {
    report_when(out, "cfg");
    external_command(out, "/sbin/uname -f");
    fputs("\n\n", out);
    if (verbose) external_command(out, "/bin/echo lumket | /usr/sbin/crash | /bin/sed '1d;2d'");
}
