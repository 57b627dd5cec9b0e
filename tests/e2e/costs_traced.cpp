// SPDX-License-Identifier: GPL-2.0-or-later
// What a run asks of the system, seen with the system tracer: the PnP BIOS
// area in one read, every description file opened once, the memory counts'
// files, the online processor list and each PCI function read once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/image.h"
#include "support/pnp.h"

using namespace tavotest;

namespace {

constexpr char tracer[] = "/usr/bin/strace";

// The traced calls of a run of the program itself, or nothing when the
// tracer cannot run here.
std::vector<std::string> trace(Invocation inv, const char *calls, bool &available) {
    available = false;
    if (access(tracer, X_OK) != 0) return {};
    TempDir dir;
    const std::string log = dir / "trace";
    Invocation probe;
    probe.program = tracer;
    probe.args = {"-qq", "-o", log, "/bin/true"};
    if (run(probe).status != 0) return {};
    const std::string program = build_path(inv.program);
    inv.args.insert(inv.args.begin(), {"-qq", "-e", std::string("trace=") + calls, "-o", log, "--", program});
    inv.program = tracer;
    inv.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    RunResult r = run(inv);
    EXPECT_EQ(r.status, 0) << r.err;
    available = true;
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether a traced line is a successful open of a file whose path ends with
// name. A descriptor that only names the file (O_PATH, with which an image
// looks at a file's type before opening it) reads nothing and is no open.
bool opens(const std::string &line, const std::regex &open_call, std::smatch &m) {
    return std::regex_search(line, m, open_call) && line.find("O_PATH") == std::string::npos;
}

std::regex open_call_of(const std::string &name) {
    return std::regex("^open[a-z0-9]*\\(.*[\"/]" + name + "\", .*\\) = ([0-9]+)$");
}

// Successful opens of a file whose path ends with name.
int opens_of(const std::vector<std::string> &lines, const std::string &name) {
    const std::regex open_call = open_call_of(name);
    int n = 0;
    std::smatch m;
    for (const std::string &line : lines) n += opens(line, open_call, m);
    return n;
}

// Positionings of the descriptors opened on a file whose path ends with name.
int seeks_on(const std::vector<std::string> &lines, const std::string &name) {
    const std::regex open_call = open_call_of(name);
    std::vector<std::string> fds;
    int n = 0;
    for (const std::string &line : lines) {
        std::smatch m;
        if (opens(line, open_call, m)) fds.push_back(m[1]);
        for (const std::string &fd : fds) n += line.starts_with("lseek(" + fd + ", ");
    }
    return n;
}

}  // namespace

TEST(CostsTraced, PnpBiosAreaReadAtOnceUnlessMemoryEndsInside) {
    struct Case {
        uint64_t mem_size;
        int seeks;
    };
    // Memory that ends at 0xfff00 leaves 18 steps to be read one by one.
    for (const Case &c : {Case{0x110000, 1}, Case{0xFFF00, 1 + 18}}) {
        MachineImage image;
        pnp::stamp(image);
        image.set_mem_size(c.mem_size);
        image.machine["pnp"] = {{"type", 1}};
        image.save();
        bool available = false;
        const auto lines = trace({.program = "kip", .args = {"-v", "isa"}, .image = &image}, "openat,openat2,open,lseek",
                                 available);
        if (!available) GTEST_SKIP() << "the system tracer cannot run here";
        EXPECT_EQ(seeks_on(lines, "dev/mem"), c.seeks) << c.mem_size;
    }
}

TEST(CostsTraced, DescriptionFilesOpenedOncePerRun) {
    MachineImage image;
    stamp_console(image);
    std::string pixcards, ttys;
    for (int i = 0; i < 40; ++i) {
        pixcards += "tty" + std::to_string(i) + ":acme.vga.c." + (i % 2 ? "lo" : "hi") + "\n";
        pixcards += "vt" + std::to_string(i) + ":gone.x.c.lo\n";
        ttys += "tty" + std::to_string(i) + (i % 2 ? " ps2\n" : " serial\n");
    }
    write_pixcards(image, pixcards);
    write_adapter(image, "acme", "vga", "VENDOR acme Acme\nMODEL vga VGA\nCLASS c Colour\nMODE lo Lo\nDATA\n{\nDEPTH = 8\n}\n");
    write_mouse_ttys(image, ttys);
    write_mouse_devices(image, "ps2 /dev/m 1 drv\nserial /dev/tty00 1 msdrv\n");
    bool available = false;
    const auto lines = trace({.program = "kip", .args = {"con"}, .image = &image}, "openat,openat2,open", available);
    if (!available) GTEST_SKIP() << "the system tracer cannot run here";
    EXPECT_EQ(opens_of(lines, "usr/lib/pixdex/acme/vga.pxd"), 1);
    EXPECT_EQ(opens_of(lines, "usr/lib/event/devices"), 1);
}

TEST(CostsTraced, MemoryCountsReadTheirFilesOnce) {
    bool available = false;
    const auto lines = trace({.program = "kip", .args = {"ram"}}, "openat,openat2,open", available);
    if (!available) GTEST_SKIP() << "the system tracer cannot run here";
    EXPECT_EQ(opens_of(lines, "proc/meminfo"), 1);
    if (access("/sys/firmware/memmap", R_OK) == 0) {
        EXPECT_EQ(opens_of(lines, "sys/firmware/memmap"), 1);
    }
}

// Every processor is bound to in turn, some more than once, yet the list of
// online processors is read once.
TEST(CostsTraced, OnlineProcessorListReadOncePerRun) {
    if (access("/sys/devices/system/cpu/online", R_OK) != 0) GTEST_SKIP() << "no online processor list here";
    bool available = false;
    const auto lines = trace({.program = "kip", .args = {"-v", "cpu", "mp"}}, "openat,openat2,open", available);
    if (!available) GTEST_SKIP() << "the system tracer cannot run here";
    EXPECT_EQ(opens_of(lines, "sys/devices/system/cpu/online"), 1);
}

namespace {

// Processes the program itself started (the shell of a command, a pager).
int process_starts(const std::vector<std::string> &lines) {
    static const std::regex start(R"(^(clone3?|v?fork)\(.*\) = [0-9]+$)");
    int n = 0;
    for (const std::string &line : lines) n += std::regex_match(line, start);
    return n;
}

}  // namespace

// On the live machine the platform commands of a default run are answered
// in-process: the run starts no process. An image that lists none of them
// hands each to the shell, as it always did.
TEST(CostsTraced, DefaultRunStartsNoProcessOnTheLiveMachine) {
    bool available = false;
    const auto live = trace({.program = "tavo"}, "clone,clone3,fork,vfork", available);
    if (!available) GTEST_SKIP() << "the system tracer cannot run here";
    EXPECT_EQ(process_starts(live), 0);

    MachineImage image;
    image.machine = {{"hostname", "box"}, {"time", 0}};
    image.save();
    const auto replayed = trace({.program = "tavo", .image = &image}, "clone,clone3,fork,vfork", available);
    EXPECT_EQ(process_starts(replayed), 4);  // psrinfo, the PCI tool's two pipelines, uname
}

// The PCI report's two listings describe one reading of the functions:
// each function's directory is opened once, and pci.ids once.
TEST(CostsTraced, PciFunctionsAndTheirNamesReadOnce) {
    if (access("/usr/share/hwdata/pci.ids", R_OK) != 0 && access("/usr/share/misc/pci.ids", R_OK) != 0)
        GTEST_SKIP() << "no pci.ids here";
    std::error_code error;
    std::filesystem::directory_iterator functions("/sys/bus/pci/devices", error);
    if (error || functions == std::filesystem::directory_iterator())
        GTEST_SKIP() << "no PCI functions here";
    const std::string function = functions->path().filename();
    bool available = false;
    const auto lines = trace({.program = "kip", .args = {"pci"}}, "openat,openat2,open", available);
    if (!available) GTEST_SKIP() << "the system tracer cannot run here";
    EXPECT_EQ(opens_of(lines, "pci.ids"), 1);
    EXPECT_EQ(opens_of(lines, "bus/pci/devices/" + function), 1);
}
