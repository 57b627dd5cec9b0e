// SPDX-License-Identifier: GPL-2.0-or-later
// The operations every report supplies to the registry: its names, its
// one-line help, the presence test, the listing test and the report itself.
#pragma once

#include <cstdio>

#define TAVO_DECLARE_REPORT(name)          \
    extern const char *const callme_##name[]; \
    extern const char short_help_##name[];    \
    int have_##name();                        \
    int say_##name();                         \
    void report_##name(FILE *out)

TAVO_DECLARE_REPORT(cpu);
TAVO_DECLARE_REPORT(ram);
TAVO_DECLARE_REPORT(rom);
TAVO_DECLARE_REPORT(mp);
TAVO_DECLARE_REPORT(con);
TAVO_DECLARE_REPORT(bus);
TAVO_DECLARE_REPORT(eisa);
TAVO_DECLARE_REPORT(isa);
TAVO_DECLARE_REPORT(pci);
TAVO_DECLARE_REPORT(pcmcia);
TAVO_DECLARE_REPORT(cfg);

// The MicroChannel bus is reached only through the bus overview.
int have_mca();
int say_mca();
void report_mca(FILE *out);

#undef TAVO_DECLARE_REPORT
