// SPDX-License-Identifier: GPL-2.0-or-later
// Test support for the bus reports: the PCMCIA probe's pieces, the exact
// command lines of the PCI report, and ways to watch what reaches the shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/image.h"

#include "reports/pcmcia.h"

namespace tavotest::buses {

// The two pipelines of the PCI report as the shell must receive them.
inline constexpr std::string_view pci_long_command =
    "/bin/echo pcilong | \t\t\t\t/usr/sbin/vortab | \t\t\t\t/bin/sed 's/=/\t=\t/'";
inline constexpr std::string_view pci_resdump_command =
    "/bin/echo resdump | \t\t\t\t/usr/sbin/vortab | \t\t\t\tgrep DEVNUM";

inline constexpr std::string_view host = "busbox";
inline constexpr long long epoch = 933000000;

// Runs a program of the build under `image` (null: the live machine).
RunResult run_on(const MachineImage *image, const std::string &program, const std::vector<std::string> &args = {});

// An image whose header names `host` at `epoch`.
void stamp(MachineImage &image);

// Whether the host has the PCI tool (then the "tool absent" cases cannot run).
bool host_has_pci_tool();

// What the shell writes to standard error for a command line, run the way
// popen() runs it (argv[0] "sh").
std::string shell_stderr(std::string_view command);

// Standard error of the PCI report's two pipelines on a host without the tool.
std::string pci_stderr();

// A run under the system tracer, with the command lines handed to "sh -c"
// in the order they were started. `available` is false when the tracer
// cannot run here.
struct TracedRun {
    bool available = false;
    RunResult result;
    std::vector<std::string> shell_commands;
};
TracedRun run_tracing_shell(const Invocation &invocation);

// Undoes the C escapes the tracer writes inside a quoted string.
std::string unescape_traced(std::string_view quoted);

}  // namespace tavotest::buses
