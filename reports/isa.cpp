// Placeholder until the report lands.
#include "common/util.h"
#include "reports/reports.h"

const char *const callme_isa[] = {"isa", "isa_bus", "isa_buss", "pnp", "isa_pnp", nullptr};
const char short_help_isa[] = "Info on ISA Plug-and-Play devices";

int have_isa() { return 0; }
int say_isa() { return have_isa(); }
void report_isa(FILE *out) { report_when(out, "ISA Plug-and-Play"); }
