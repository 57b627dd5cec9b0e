// Placeholder until the report lands.
#include "common/util.h"
#include "reports/reports.h"

const char *const callme_eisa[] = {"eisa", "eisa_bus", "eisa_buss", nullptr};
const char short_help_eisa[] = "Info on EISA bus devices";

int have_eisa() { return 0; }
int say_eisa() { return have_eisa(); }
void report_eisa(FILE *out) { report_when(out, "EISA"); }
