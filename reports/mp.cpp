// Placeholder until the report lands.
#include "common/util.h"
#include "reports/reports.h"

const char *const callme_mp[] = {"mp", "gpi", nullptr};
const char short_help_mp[] = "Multiprocessor information";

int have_mp() { return is_mp_kernel(); }
int say_mp() { return 1; }
void report_mp(FILE *out) { report_when(out, "MP"); }
