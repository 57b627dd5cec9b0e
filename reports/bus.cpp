// Placeholder until the report lands.
#include "common/util.h"
#include "reports/reports.h"

const char *const callme_bus[] = {"bus", "all_bus", "all_buss", nullptr};
const char short_help_bus[] = "Info on all CPU busses found";

int have_bus() { return 1; }
int say_bus() { return have_bus(); }
void report_bus(FILE *out) { report_pci(out); }
