// SPDX-License-Identifier: GPL-2.0-or-later
// What a capture must not lose: the database however its directory is
// spelt, a file of any size, a directory where a report opens a file, the
// debug lines of the Plug-and-Play driver, the commands that could not be
// started; and what it cannot have (a file that fails half-way) it says.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/cpu_image.h"
#include "support/image.h"
#include "support/linux_console.h"
#include "support/linux_sysfs.h"
#include "support/rich_image.h"
#include "support/syscall_filter.h"

using namespace tavotest;
namespace fs = std::filesystem;

namespace {

const Environment no_leak_check = {{"ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0"}};

// The device database in a directory of its own, named in TAVOLIBDIR in
// the ways a shell user may spell it: the capture keeps it where a replay
// without TAVOLIBDIR finds it, so the names match.
TEST(CaptureKeeps, TheDatabaseHoweverItsDirectoryIsSpelt) {
    FakeStatusCommand status;
    for (const char *spelling : {"/opt/db/", "/opt//db", "//opt/db", "/opt/./db", "/opt/x/../db", "/opt/db/."}) {
        SCOPED_TRACE(spelling);
        MachineImage original;
        rich::build(original);
        original.make_dir("opt/x");
        original.make_dir("opt/db");
        fs::rename(original / "usr/lib/tavo/eisa.cfg", original / "opt/db/eisa.cfg");
        TempDir out;
        std::string copy = out / "pc42";
        RunResult r = capture_into(original.path(), copy, {status.path_entry(), {"TAVOLIBDIR", spelling}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(file_bytes(copy + "/usr/lib/tavo/eisa.cfg"), file_bytes(original / "opt/db/eisa.cfg"));
        expect_same_replays(original.path(), copy, {{"tavo", {"-v"}}, {"kip", {"eisa", "isa"}}},
                            {status.path_entry(), {"TAVOLIBDIR", spelling}}, {status.path_entry()});
    }
}

// A sound status file past 64 MiB, its text at the end: copied whole, in
// blocks, its hole left a hole.
TEST(CaptureKeeps, AFileOfAnySize) {
    MachineImage original;
    rich::build(original);
    std::string text;
    for (const rich::TextFile &f : rich::text_files())
        if (f.path == "dev/sndstat") text = f.text;
    const uint64_t hole = (uint64_t{64} << 20) + 12345;
    {
        std::ofstream file(original / "dev/sndstat", std::ios::binary | std::ios::trunc);
        file.seekp(static_cast<std::streamoff>(hole));
        file << "\n" << text;
    }
    FakeStatusCommand status;
    TempDir out;
    std::string copy = out / "pc42";
    RunResult r = capture_into(original.path(), copy, {status.path_entry()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    struct stat st;
    ASSERT_EQ(stat((copy + "/dev/sndstat").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), hole + 1 + text.size());
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{1} << 20) << "the hole is kept a hole";
    EXPECT_TRUE(file_bytes(copy + "/dev/sndstat") == file_bytes(original / "dev/sndstat"));
    expect_same_replays(original.path(), copy, {{"kip", {"-v", "con"}}, {"kip", {"con"}}}, {status.path_entry()},
                        {status.path_entry()});
}

// A directory where a report opens a file opens, and reads nothing: the
// image holds a directory there too.
TEST(CaptureKeeps, ADirectoryWhereAFileIsOpened) {
    FakeStatusCommand status;
    for (const char *path : {"dev/sndstat", "usr/lib/event/ttys", "usr/lib/pixdex/pixcards", "usr/lib/tavo/eisa.cfg"}) {
        SCOPED_TRACE(path);
        MachineImage original;
        rich::build(original);
        fs::remove(original / path);
        original.make_dir(path);
        TempDir out;
        std::string copy = out / "pc42";
        RunResult r = capture_into(original.path(), copy, {status.path_entry()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::is_directory(copy + "/" + path));
        expect_same_replays(original.path(), copy, every_report, {status.path_entry()}, {status.path_entry()});
    }
}

// What the Linux Plug-and-Play driver had to leave out is said in debug
// lines; the image keeps them, so that a replay with -X says them too.
TEST(CaptureKeeps, TheDriversDebugLines) {
    TempDir root;
    linux_pc::write_pnp_devices(root, std::vector<linux_pc::PnpDevice>{linux_pc::microvm[0]});
    root.write_file("lib/eisa.cfg", "PNP Standard devices\n+0501 Serial port\n");
    const Environment env = {{"TAVOLIBDIR", root / "lib"}};
    TempDir out;
    std::string copy = out / "pc42";
    RunResult captured = linux_pc::run_with_roots(root, "tavo-capture", {copy}, env);
    ASSERT_EQ(captured.status, 0) << captured.err;
    RunResult live = linux_pc::run_with_roots(root, "kip", {"-X", "isa"}, env);
    ASSERT_NE(live.err.find("\nDEBUG: 00:00: irq 26 left out of the resource data"), std::string::npos) << live.err;
    RunResult replayed = run_at(copy, "kip", {"-X", "isa"}, env);
    // The header's moment is the capture's in the one, the run's in the other.
    EXPECT_EQ(report_body(replayed.out, "ISA Plug-and-Play"), report_body(live.out, "ISA Plug-and-Play"));
    EXPECT_NE(live.out.find("Product:          Serial port\n"), std::string::npos) << live.out;
    EXPECT_EQ(replayed.err, live.err);
    EXPECT_EQ(replayed.status, live.status);
    nlohmann::json machine = nlohmann::json::parse(file_bytes(copy + "/machine.json"));
    EXPECT_EQ(machine["pnp"]["notes"].size(), 2u) << machine["pnp"];
}

// So are those of the console's answers on Linux: the facts it could not
// read, a monitor's EDID that does not add up.
TEST(CaptureKeeps, TheConsoleAnswersDebugLines) {
    TempDir root;
    linux_pc::copy_console_machine(root, linux_pc::stdvga);
    linux_pc::write_console_names(root);
    std::string edid = linux_pc::console_fixture_file(linux_pc::stdvga, linux_pc::stdvga_edid_path);
    edid[22] = static_cast<char>(edid[22] + 1);
    root.write_file(linux_pc::stdvga_edid_path, edid);
    fs::remove(root / "proc/asound/oss/sndstat");
    fs::remove(root / "proc/asound/version");
    root.make_dir("proc/asound/version");
    TempDir out;
    std::string copy = out / "pc42";
    RunResult captured = linux_pc::run_console_roots(root, "tavo-capture", {copy});
    ASSERT_EQ(captured.status, 0) << captured.err;
    RunResult live = linux_pc::run_console_roots(root, "kip", {"-X", "-v", "con"});
    ASSERT_NE(live.err.find("EDID base block does not add up"), std::string::npos) << live.err;
    ASSERT_NE(live.err.find("proc/asound/version: not read: Is a directory"), std::string::npos) << live.err;
    RunResult replayed = run_at(copy, "kip", {"-X", "-v", "con"});
    EXPECT_EQ(report_body(replayed.out, "console"), report_body(live.out, "console"));
    EXPECT_EQ(replayed.err, live.err);
    EXPECT_EQ(replayed.status, live.status);
}

// A machine that cannot start a process (a user at the limit of their
// processes) prints "cannot run" for each command; so does its replay,
// rather than running the commands on the replaying machine.
TEST(CaptureKeeps, CommandsThatCouldNotBeStarted) {
    if (!system_call_filters_work()) GTEST_SKIP() << "no system-call filters here";
    auto no_processes = [] {
        for (long call : {SYS_clone, SYS_clone3, SYS_fork, SYS_vfork}) refuse_system_call(call, EAGAIN);
    };
    MachineImage original;
    rich::build(original);
    FakeStatusCommand status;
    TempDir out;
    std::string copy = out / "pc42";
    Environment env = no_leak_check;
    env.push_back(status.path_entry());
    RunResult r = capture_into(original.path(), copy, env, {}, no_processes);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    nlohmann::json machine = nlohmann::json::parse(file_bytes(copy + "/machine.json"));
    EXPECT_EQ(machine["commands"]["psrinfo -v"], nlohmann::json::parse(R"({"started": false})"));
    for (const Replay &replay : every_report) {
        RunResult live = run_at(original.path(), replay.program, replay.args, env, no_processes);
        RunResult replayed = run_at(copy, replay.program, replay.args, env);
        EXPECT_EQ(replayed.out, live.out) << replay.program;
        EXPECT_EQ(replayed.err, live.err) << replay.program;
        EXPECT_EQ(replayed.status, live.status) << replay.program;
    }
    RunResult live = run_at(original.path(), "kip", {"cpu"}, env, no_processes);
    EXPECT_NE(live.out.find("cannot run psrinfo\n"), std::string::npos) << live.out;
}

// A file whose reading fails half-way (a bad block): the image holds what
// was read, and the capture says once what was not.
TEST(CaptureKeeps, WhatWasReadOfAFileThatFailsHalfWay) {
    MachineImage original;
    rich::build(original);
    const std::string pixcards = file_bytes(original / "usr/lib/pixdex/pixcards");
    ASSERT_GT(pixcards.size(), 40u);
    FakeStatusCommand status;
    TempDir out;
    std::string copy = out / "pc42";
    Environment env = no_leak_check;
    env.push_back(status.path_entry());
    env.emplace_back("LD_PRELOAD", build_path("failing_reads.so"));
    env.emplace_back("TAVOTEST_FAILING_READ", "40:" + (original / "usr/lib/pixdex/pixcards"));
    RunResult r = capture_into(original.path(), copy, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "file: /usr/lib/pixdex/pixcards from byte 40: Input/output error: not captured\n");
    EXPECT_EQ(file_bytes(copy + "/usr/lib/pixdex/pixcards"), pixcards.substr(0, 40));
}

}  // namespace
