// SPDX-License-Identifier: GPL-2.0-or-later
// The PCI report against machine images: its header, the two pipelines
// through the driver configuration tool, and what the shell makes of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/buses.h"
#include "support/image.h"

using namespace tavotest;
using namespace tavotest::buses;

namespace {

struct Call {
    std::string program;
    std::vector<std::string> args;
};

const std::vector<Call> pci_calls = {
    {"tavo", {"-r", "pci"}},
    {"tavo", {"-r", "PCI_BUS"}},
    {"kip", {"pci"}},
    {"kip", {"pci_buss"}},
};

}  // namespace

TEST(PciReport, WithoutTheToolOnlyTheHeaderAndTheShellsComplaint) {
    if (host_has_pci_tool()) GTEST_SKIP() << "this host has /usr/sbin/vortab";
    MachineImage image;
    stamp(image);
    const std::string complaint = pci_stderr();
    ASSERT_NE(complaint, "") << "the shell names the missing tool on standard error";
    for (const Call &call : pci_calls) {
        SCOPED_TRACE(call.program + " " + call.args.back());
        RunResult r = run_on(&image, call.program, call.args);
        EXPECT_EQ(r.out, header("PCI", host, epoch));
        EXPECT_EQ(r.err, complaint);
        EXPECT_EQ(r.status, 0);
    }
}

TEST(PciReport, ShellReceivesBothPipelinesExactlyTabsIncluded) {
    MachineImage image;
    stamp(image);
    Invocation inv;
    inv.args = {"-r", "pci"};
    inv.image = &image;
    TracedRun traced = run_tracing_shell(inv);
    if (!traced.available) GTEST_SKIP() << "the system tracer cannot run here";
    EXPECT_EQ(traced.result.status, 0) << traced.result.err;
    ASSERT_EQ(traced.shell_commands.size(), 2u);
    EXPECT_EQ(traced.shell_commands[0], pci_long_command);
    EXPECT_EQ(traced.shell_commands[1], pci_resdump_command);
}

TEST(PciReport, PresenceIsAlwaysYes) {
    MachineImage image;  // no firmware, no driver, not even physical memory
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"hasit", {"pci"}, ""},
        {"hasit", {"-v", "pci_bus"}, "Sure do! :-)\n"},
        {"tavo", {"-s", "-r", "pci"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program + " " + c.args.back());
        RunResult r = run_on(&image, c.program, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The tool's output as the report shows it: the sed stage puts a tab on each
// side of the first equals sign, the grep stage keeps only DEVNUM lines.
// A stand-in tool is mounted over /usr/sbin inside a private mount
// namespace, so nothing on the host changes.
TEST(PciReport, ToolOutputPassesThroughSedAndGrep) {
    constexpr const char *unshare = "/usr/bin/unshare";
    if (access(unshare, X_OK) != 0) GTEST_SKIP() << "no unshare";
    TempDir sbin;
    sbin.write_file("vortab",
                    "#!/bin/sh\n"
                    "read command\n"
                    "echo \"tool: $command\" >&2\n"
                    "case \"$command\" in\n"
                    "pcilong) printf 'BUS=0\\nVENDOR=0x8086=x\\nno sign here\\n%%d=%%s\\n' ;;\n"
                    "resdump) printf 'DEVNUM=1 IRQ=9\\nIRQ=10\\nxDEVNUMy\\ndevnum 3\\n' ;;\n"
                    "esac\n");
    chmod((sbin / "vortab").c_str(), 0755);

    const std::string mount_then_run = "mount --bind \"$1\" /usr/sbin || exit 99; shift; exec \"$@\"";
    if (run_on(nullptr, unshare, {"-rm", "/bin/sh", "-c", mount_then_run, "sh", sbin.path(), "/bin/true"}).status != 0) GTEST_SKIP() << "private mount namespaces are not available here";

    MachineImage image;
    stamp(image);
    RunResult r = run_on(&image, unshare,
                         {"-rm", "/bin/sh", "-c", mount_then_run, "sh", sbin.path(), build_path("tavo"), "-r", "pci"});
    EXPECT_EQ(r.out, header("PCI", host, epoch) +
                         "BUS\t=\t0\n"
                         "VENDOR\t=\t0x8086=x\n"
                         "no sign here\n"
                         "%d\t=\t%s\n"
                         "DEVNUM=1 IRQ=9\n"
                         "xDEVNUMy\n");
    EXPECT_EQ(r.err, "tool: pcilong\ntool: resdump\n");
    EXPECT_EQ(r.status, 0);
}
