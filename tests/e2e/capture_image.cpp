// SPDX-License-Identifier: GPL-2.0-or-later
// tavo-capture: a machine captured into an image replays every report as
// the machine printed it. Captured from a machine image (the image backend
// stands for the machine), the two replays are equal byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/cpu_image.h"
#include "support/image.h"
#include "support/rich_image.h"

using namespace tavotest;
namespace fs = std::filesystem;

namespace {

// The command lines the reports run, as they pass them to the shell.
const char pci_long[] = "/bin/echo pcilong | \t\t\t\t/usr/sbin/vortab | \t\t\t\t/bin/sed 's/=/\t=\t/'";
const char pci_resources[] = "/bin/echo resdump | \t\t\t\t/usr/sbin/vortab | \t\t\t\tgrep DEVNUM";
const char crash[] = "/bin/echo lumket | /usr/sbin/crash | /bin/sed '1d;2d'";

// Every report's commands, with a NUL byte, bytes beyond ASCII, standard
// error and exit statuses other than 0 among their answers.
nlohmann::json rich_commands() {
    using namespace std::string_literals;
    auto answer = [](std::string out, std::string err, int status) {
        return nlohmann::json{{"stdout", out}, {"stderr", err}, {"status", status}};
    };
    return {
        {"psrinfo", answer("0\ton-line\n", "", 0)},
        {"psrinfo -v", answer("Status of processor 0\0 as of: 07/21/99\n"s, "psrinfo: one processor off-line\n", 3)},
        {pci_long, answer("DEVNUM\t=\t0\nVENDOR\t=\t8086\n", "", 0)},
        {pci_resources, answer("DEVNUM=0 IRQ=11\n", "", 1)},
        {"/sbin/uname -f", answer("SYSNAME=richbox\nNODENAME=richbox\n", "", 0)},
        {crash, answer("\u00ff\u00fe kernel \u00e9\n", "crash: no dump\n", 255)},
    };
}

// The fake processor-status command first on PATH.
RunResult capture(const std::string &root, const std::string &dir, const FakeStatusCommand &status_command,
                  std::vector<std::string> options = {}) {
    return capture_into(root, dir, {status_command.path_entry()}, options);
}

TEST(CaptureImage, AnImageCapturedIntoAnImageReplaysByteForByte) {
    struct Variant {
        const char *name;
        void (*change)(MachineImage &);
        const char *notes;
    };
    const Variant variants[] = {
        {"rich", [](MachineImage &) {}, ""},
        {"restricted",
         [](MachineImage &image) {
             // More processors counted than can be bound, a counter that
             // faults, no host name, a driver command that always fails, a
             // file that cannot be opened, no kernel memory, a command that
             // is not listed (it runs on the host).
             image.machine["num_cpu"] = 6;
             image.machine["rdtsc"] = "forbidden";
             image.machine["hostname"] = nullptr;
             image.machine["memory"].erase("dedicated");
             image.machine["pnp"]["fail"] = {"PNP_READ_ACTIVE"};
             image.machine["open_errors"] = {{"/usr/lib/event/ttys", "EACCES"}};
             image.machine["commands"].erase("psrinfo");
             fs::remove(image / "dev/kmem");
         },
         "processors: 4 and above: Invalid argument: not captured\n"
         "kernel memory: /dev/kmem: No such file or directory: not captured\n"
         "file: /usr/lib/event/ttys: Permission denied: not captured\n"},
    };
    FakeStatusCommand status;
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        MachineImage original;
        rich::build(original);
        original.machine["commands"] = rich_commands();
        v.change(original);
        original.save();
        TempDir out;
        std::string copy = out / "pc42";
        RunResult r = capture(original.path(), copy, status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, v.notes);
        ASSERT_EQ(r.status, 0);
        struct stat st;
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        expect_same_replays(original.path(), copy, every_report, {status.path_entry()}, {status.path_entry()});
    }
}

TEST(CaptureImage, HoldsWhatTheReportsRead) {
    MachineImage original;
    rich::build(original);
    original.machine["commands"] = rich_commands();
    original.save();
    TempDir out;
    FakeStatusCommand status;
    std::string copy = out / "pc42";
    ASSERT_EQ(capture(original.path(), copy, status).status, 0);

    nlohmann::json captured = nlohmann::json::parse(file_bytes(copy + "/machine.json"));
    EXPECT_EQ(captured["hostname"], rich::host);
    EXPECT_EQ(captured["time"], rich::epoch);  // the moment of capture, before any wait
    EXPECT_EQ(captured["num_cpu"], 4);
    EXPECT_EQ(captured["rdtsc"], "allowed");
    EXPECT_EQ(captured["memory"], original.machine["memory"]);
    ASSERT_EQ(captured["cpus"].size(), 4u);
    for (const auto &cpu : captured["cpus"]) {
        EXPECT_EQ(cpu["tsc_hz"], 266400000);  // measured exactly on the image's clock
        EXPECT_EQ(cpu["lapic"]["0x30"], "0x00040011");
    }
    EXPECT_EQ(captured["cpus"][0]["cpuid"]["0x1"][0], "0x00000633");
    EXPECT_EQ(captured["cpus"][3]["cpuid"]["0x1"][0], "0x00000634");
    EXPECT_EQ(captured["cpus"][3]["lapic"]["0x20"], "0x03000000");
    EXPECT_EQ(captured["commands"], original.machine["commands"]);
    ASSERT_EQ(captured["pnp"]["nodes"].size(), 3u);
    EXPECT_EQ(captured["pnp"]["nodes"][1]["id"], "PNP0C02");
    EXPECT_EQ(captured["pnp"]["nodes"][0]["active"], nlohmann::json::parse("[true, false]"));

    // Physical memory: the first megabyte whole; kernel memory: what the
    // symbols led to; every file a report opened, byte for byte.
    EXPECT_EQ(file_bytes(copy + "/dev/mem"), file_bytes(original / "dev/mem"));
    std::string kmem = file_bytes(copy + "/dev/kmem");
    ASSERT_EQ(kmem.size(), 0x3014u);
    EXPECT_EQ(kmem.substr(0x3010), file_bytes(original / "dev/kmem").substr(0x3010, 4));
    for (const rich::TextFile &f : rich::text_files()) EXPECT_EQ(file_bytes(copy + "/" + f.path), f.text) << f.path;
}

TEST(CaptureImage, StepsAreSaidWithVerbose) {
    MachineImage original;
    rich::build(original);
    original.machine["commands"] = rich_commands();
    original.save();
    TempDir out;
    FakeStatusCommand status;
    std::string copy = out / "pc42";
    RunResult r = capture(original.path(), copy, status, {"-v"});
    std::string expected = "host name, clock, processor count and memory counts\n";
    for (const char *pass : {", verbose", ""})
        for (const char *report : {"cpu", "ram", "rom", "mp", "con", "bus", "eisa", "isa", "pci", "pcmcia", "cfg"})
            expected += std::string("report ") + report + pass + "\n";
    expected +=
        "processors: CPUID leaves and local APIC page of each of 4\n"
        "counter rate: 4 processors across one shared wait of a second\n"
        "physical memory: the first MiB\n"
        "Plug-and-Play driver: bus record, nodes, tags, registers, active flags\n"
        "writing " + copy + "\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.status, 0);
}

}  // namespace
