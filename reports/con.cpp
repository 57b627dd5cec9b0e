// SPDX-License-Identifier: GPL-2.0-or-later
// The console report: graphics adapters and monitors, then mice and sound.
// Everything here comes from configuration text, never from the hardware.
#include "common/output.h"
#include "reports/con.h"
#include "reports/reports.h"

const char *const callme_con[] = {"con", "console", "screen", "keyboard", "kbd", "sound", "audio", nullptr};
const char short_help_con[] = "Console configuration";

int have_con() { return 1; }
int say_con() { return have_con(); }

void report_con(FILE *out) {
    report_when(out, "console");
    console::displayCard(out);
    console::displayScreen(out);
    console::displayMouse(out);
    console::displaySound(out);
}
