// Placeholder until the report lands.
#include "common/util.h"
#include "reports/reports.h"

const char *const callme_pci[] = {"pci", "pci_bus", "pci_buss", nullptr};
const char short_help_pci[] = "Info on PCI bus devices";

int have_pci() { return 1; }
int say_pci() { return have_pci(); }
void report_pci(FILE *out) { report_when(out, "PCI"); }
