// Placeholder until the report lands.
#include "common/util.h"
#include "reports/reports.h"

const char *const callme_rom[] = {"rom", "bios", nullptr};
const char short_help_rom[] = "System ROM statistics";

int have_rom() { return 1; }
int say_rom() { return have_rom(); }
void report_rom(FILE *out) { report_when(out, "ROM"); }
