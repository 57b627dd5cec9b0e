// Placeholder until the report lands.
#include "reports/reports.h"

int have_mca() { return 0; }
int say_mca() { return have_mca(); }
void report_mca(FILE *) {}
