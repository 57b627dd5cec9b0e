// SPDX-License-Identifier: GPL-2.0-or-later
// PCI report: the platform's driver configuration tool knows the PCI
// devices; the report reads no configuration space itself and copies what
// two of the tool's commands print.
#include "common/output.h"
#include "reports/reports.h"

const char *const callme_pci[] = {"pci", "pci_bus", "pci_buss", nullptr};
const char short_help_pci[] = "Info on PCI bus devices";

namespace {

// The tabs are part of the command lines and reach the shell as they stand:
// four after every "| ", and one on each side of the "=" that sed puts in
// place of the first equals sign of each line.
constexpr const char *pci_commands[] = {
    "/bin/echo pcilong | \t\t\t\t/usr/sbin/vortab | \t\t\t\t/bin/sed 's/=/\t=\t/'",
    "/bin/echo resdump | \t\t\t\t/usr/sbin/vortab | \t\t\t\tgrep DEVNUM",
};
static_assert(sizeof pci_commands / sizeof pci_commands[0] == 2);

}  // namespace

// Every PC of this platform has a PCI bus.
int have_pci() { return 1; }

int say_pci() { return have_pci(); }

void report_pci(FILE *out) {
    report_when(out, "PCI");
    for (const char *command : pci_commands) external_command(out, command);
}
