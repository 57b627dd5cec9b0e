// Placeholder until the report lands.
#include "common/util.h"
#include "reports/reports.h"

const char *const callme_pcmcia[] = {"pcmcia", "pcmcia_bus", "pcmcia_buss", nullptr};
const char short_help_pcmcia[] = "Info on PCMCIA bus devices";

int have_pcmcia() { return 0; }
int say_pcmcia() { return have_pcmcia(); }
void report_pcmcia(FILE *out) { report_when(out, "PCMCIA"); }
