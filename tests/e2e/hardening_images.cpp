// SPDX-License-Identifier: GPL-2.0-or-later
// A hostile machine image: links out of it name files of the image, never
// of the host, also where the kernel refuses to resolve paths for the
// program; a FIFO, socket or device where a file belongs neither blocks the
// run nor is read; machine.json holds one value and sane numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/kernel_image.h"
#include "support/rich_image.h"
#include "support/special_files.h"
#include "support/syscall_filter.h"

using namespace tavotest;
namespace fs = std::filesystem;

namespace {

// The ways paths get resolved: by the kernel, and by the program itself
// where a system-call filter or an old kernel refuses openat2.
struct Resolution {
    const char *name;
    std::function<void()> in_child;
};

std::vector<Resolution> resolutions() {
    std::vector<Resolution> all = {{"openat2", nullptr}};
    if (system_call_filters_work()) {
        all.push_back({"openat2 refused (EPERM)", [] { refuse_system_call(SYS_openat2, EPERM); }});
        all.push_back({"openat2 missing (ENOSYS)", [] { refuse_system_call(SYS_openat2, ENOSYS); }});
        // As when a rename elsewhere on the system made the kernel unsure of a "..".
        all.push_back({"openat2 unsure (EAGAIN)", [] { refuse_system_call(SYS_openat2, EAGAIN); }});
    }
    return all;
}

// A path without its leading slash, to be put below another directory.
std::string inside(const std::string &absolute) { return absolute.substr(1); }

struct Link {
    std::string at;      // inside the image
    std::string target;  // as written in the link
};

void make_links(const MachineImage &image, const std::vector<Link> &links) {
    for (const Link &l : links) {
        fs::create_directories(fs::path(image / l.at).parent_path());
        fs::create_symlink(l.target, image / l.at);
    }
}

// Links that would lead to a host directory: absolute, climbing with "..",
// through a chain of links, and through a linked directory. Inside the
// image each names the image's own copy of that directory.
std::vector<std::vector<Link>> links_to(const std::string &file, const std::string &host_dir) {
    std::string climb;
    for (int i = 0; i < 12; ++i) climb += "../";
    return {
        {{file, host_dir + "/" + file}},
        {{file, climb + inside(host_dir) + "/" + file}},
        {{file, "/chain/one"}, {"chain/one", "two"}, {"chain/two", "../chain/three"}, {"chain/three", host_dir + "/" + file}},
        {{file, "/outdir/" + file}, {"outdir", climb + inside(host_dir)}},
    };
}

// The host's kernel image is never read: a link names the image's copy, or
// nothing when the image holds none.
TEST(ImageConfinement, KernelImageLinkedOutOfTheImageIsTheImagesOwn) {
    TempDir host;  // stands for the host's files
    write_kernel_image(host / "unix", {{"mpswp", 0xC0100000}});
    for (const Resolution &resolution : resolutions()) {
        for (const auto &links : links_to("unix", host.path())) {
            for (bool copy : {true, false}) {
                MachineImage image;
                image.save();
                if (copy) write_kernel_image(image / inside(host.path()) + "/unix", {{"mpswp", 0xC0200000}});
                make_links(image, links);
                std::string err = copy ? "\nDEBUG: get_kaddr(mpswp) 0xc0200000\n" : "\nDEBUG: get_kaddr(mpswp) fail\n";
                std::string what = std::string(resolution.name) + ", link " + links[0].target + (copy ? "" : ", no copy");
                RunResult r = run({.program = "hasit", .args = {"-X", "mp"}, .image = &image, .in_child = resolution.in_child});
                EXPECT_EQ(r.err, err) << what;
                EXPECT_EQ(r.status, copy ? 0 : 19) << what;
                // -n names the same file.
                r = run({.program = "hasit", .args = {"-X", "-n", "/unix", "mp"}, .image = &image, .in_child = resolution.in_child});
                EXPECT_EQ(r.err, err) << what;
            }
        }
    }
}

TEST(ImageConfinement, MachineJsonLinkedOutOfTheImageIsTheImagesOwn) {
    TempDir host;
    // Not even its first word may show: the host file does not parse.
    host.write_file("machine.json", "secret-word {\"hostname\": \"outside\"}");
    for (const Resolution &resolution : resolutions()) {
        for (const auto &links : links_to("machine.json", host.path())) {
            for (bool copy : {true, false}) {
                MachineImage image;
                if (copy) image.write_file(inside(host.path()) + "/machine.json", R"({"hostname": "inside", "time": 0})");
                make_links(image, links);
                std::string what = std::string(resolution.name) + ", link " + links[0].target + (copy ? "" : ", no copy");
                // Without the image's copy, machine.json is missing: the same as {}.
                RunResult r = run({.program = "kip", .args = {"ram"}, .image = &image, .in_child = resolution.in_child});
                if (copy) {
                    EXPECT_TRUE(r.out.starts_with(header("memory", "inside", 0))) << what << ": " << r.out;
                }
                EXPECT_NE(r.out.find("Total Memory"), std::string::npos) << what;
                EXPECT_EQ(r.err, "") << what;
                EXPECT_EQ(r.status, 0) << what;
            }
        }
    }
}

TEST(ImageConfinement, MemoryLinkedOutOfTheImageIsTheImagesOwn) {
    TempDir host;
    // The host's file holds the EISA signature; the image's copy is empty.
    host.write_file("mem", std::string(0xFFFD9, '\0') + "EISA");
    for (const Resolution &resolution : resolutions()) {
        MachineImage image;
        image.save();
        make_links(image, {{"dev/mem", host / "mem"}});
        image.write_file(inside(host / "mem"), "");
        RunResult r = run({.program = "hasit", .args = {"-X", "eisa"}, .image = &image, .in_child = resolution.in_child});
        EXPECT_EQ(r.err, "\nDEBUG: EISA signature read fail\n") << resolution.name;
        EXPECT_EQ(r.status, 19) << resolution.name;
    }
}

// A link loop and a link to a missing file end the look-up like a missing
// kernel image, by either resolution.
TEST(ImageConfinement, LinkLoopsAndDanglingLinksAreMissingFiles) {
    for (const Resolution &resolution : resolutions()) {
        for (const std::vector<Link> &links : std::vector<std::vector<Link>>{
                 {{"unix", "unix"}},
                 {{"unix", "/a"}, {"a", "b/../unix"}, {"b/keep", "x"}},
                 {{"unix", "/stand/missing"}},
                 {{"unix", "/machine.json/unix"}},
             }) {
            MachineImage image;
            image.save();
            make_links(image, links);
            RunResult r = run({.program = "hasit", .args = {"-X", "mp"}, .image = &image, .in_child = resolution.in_child});
            EXPECT_EQ(r.err, "\nDEBUG: get_kaddr(mpswp) fail\n") << resolution.name << ", link " << links[0].target;
            EXPECT_EQ(r.status, 19) << resolution.name;
        }
    }
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A full verbose run goes on as though the file were missing, its error
// lines naming "No such device or address" instead.
TEST(ImageSpecialFiles, FifoSocketOrDeviceIsAFileThatCannotBeRead) {
    const char *paths[] = {"dev/mem", "dev/kmem", "unix", "usr/lib/tavo/eisa.cfg", "usr/lib/pixdex/pixcards",
                           "usr/lib/event/ttys", "usr/lib/event/devices", "dev/sndstat"};
    for (const char *path : paths) {
        MachineImage missing;
        rich::build(missing);
        fs::remove(missing / path);
        RunResult expected = run({.program = "tavo", .args = {"-v"}, .image = &missing});
        for (Kind kind : {Kind::fifo, Kind::socket, Kind::device}) {
            MachineImage image;
            rich::build(image);
            fs::remove(image / path);
            if (!make_special(image / path, kind)) {
                EXPECT_NE(kind, Kind::fifo) << path;
                continue;  // no rights to make a device here
            }
            RunResult r = run({.program = "tavo", .args = {"-v"}, .image = &image});
            const char *what = kind_name(kind);
            EXPECT_EQ(r.out, replace_all(expected.out, "No such file or directory", "No such device or address"))
                << what << " at " << path;
            EXPECT_EQ(r.err, replace_all(expected.err, "No such file or directory", "No such device or address"))
                << what << " at " << path;
            EXPECT_EQ(r.status, expected.status) << what << " at " << path;
        }
    }
}

TEST(ImageSpecialFiles, DataFileSearchPassesAFifoBy) {
    // The current directory's eisa.cfg comes first in the search; a FIFO
    // there is passed by for the image's own database.
    MachineImage image;
    rich::build(image);
    TempDir cwd;
    ASSERT_TRUE(make_special(cwd / "eisa.cfg", Kind::fifo));
    RunResult expected = run({.program = "kip", .args = {"-v", "isa"}, .image = &image});
    RunResult r = run({.program = "kip", .args = {"-v", "isa"}, .image = &image, .cwd = cwd.path()});
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, expected.err);
    EXPECT_EQ(r.status, 0);
}

TEST(ImageSpecialFiles, MachineJsonMustBeAPlainFile) {
    for (Kind kind : {Kind::fifo, Kind::socket}) {
        MachineImage image;
        ASSERT_TRUE(make_special(image / "machine.json", kind));
        RunResult r = run({.program = "kip", .args = {"ram"}, .image = &image});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "TAVOROOT " + image.path() + "/machine.json: not a regular file\n");
        EXPECT_EQ(r.status, 22);
    }
}

TEST(ImageValues, OutOfRangeOrTrailingTextIsRefused) {
    struct Case {
        std::string text;
        std::string fault;
    };
    const Case cases[] = {
        {R"({"num_cpu": 2147483647, "cpus": [{}, {}, {}, {}]})", "num_cpu: value out of range"},
        {R"({"num_cpu": 65537})", "num_cpu: value out of range"},
        {std::string("{}\0garbage", 10), "parse error at line 1, column 3: unexpected NUL byte; expected end of input"},
        {std::string("{\"time\": 0}\n\n  \0", 16), "parse error at line 3, column 3: unexpected NUL byte; expected end of input"},
    };
    for (const Case &c : cases) {
        MachineImage image;
        image.save_raw(c.text);
        RunResult r = run({.program = "kip", .args = {"cpu"}, .image = &image});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "TAVOROOT " + image.path() + "/machine.json: " + c.fault + "\n");
        EXPECT_EQ(r.status, 22);
    }
}

}  // namespace
