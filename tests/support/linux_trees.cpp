// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/linux_trees.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/linux_sysfs.h"

namespace tavotest::linux_pc {
namespace fs = std::filesystem;

namespace {

// Copies a recorded machine into a temporary tree as root or as nobody saw it, runs the program on
// it with a fixed time, and reads the recorded answers to compare with. The constructor does all
// the preparation, including the choice of the user that run() passes on.
constexpr unsigned nobody_uid = 65534;

std::string fixture_dir(std::string_view machine) {
    return std::string(TAVO_SOURCE_DIR) + "/tests/fixtures/linux-pc/" + std::string(machine);
}

std::string read_whole(const std::string &path) {
    // file_bytes() gives an empty string for a missing file, which could pass for an empty
    // expected answer.
    if (!fs::is_regular_file(path)) throw std::runtime_error("no fixture file " + path);
    return file_bytes(path);
}

// mkdtemp() makes directories with mode 0700, which another user cannot enter; this makes them
// 0755.
void open_to_everyone(const TempDir &dir) {
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace

LinuxTree::LinuxTree(std::string_view machine, View view) {
    const std::string source = fixture_dir(machine);
    fs::copy(source + "/root", root_.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    if (view == View::root) return;
    const std::string overlay = source + "/nobody";
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(overlay)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), overlay).string();
        // This file lists paths for the step below and is no part of the machine.
        if (relative == "unreadable.txt") continue;
        // copy_file() makes no directories, so an overlay file's directory must already be there
        // from root's copy.
        fs::copy_file(entry.path(), root_ / relative, fs::copy_options::overwrite_existing);
    }
    // Rights go only after the overlay is copied, since an ordinary user could not overwrite a
    // file with mode 000. TempDir's destructor gives them back for removal.
    std::istringstream unreadable(read_whole(overlay + "/unreadable.txt"));
    for (std::string path; std::getline(unreadable, path);)
        if (!path.empty()) fs::permissions(root_ / path, fs::perms::none);
    // Root reads what no mode forbids: the run is nobody's then.
    if (geteuid() == 0) {
        user_ = nobody_uid;
        for (const TempDir *dir : {&root_, &cwd_, &scratch_}) open_to_everyone(*dir);
        // Mode 0755 lets nobody read and enter but not write, so the scratch directory changes
        // owner.
        if (chown(scratch_.path().c_str(), nobody_uid, nobody_uid) != 0) throw std::runtime_error("chown failed");
    }
}

RunResult LinuxTree::run(std::string_view name, const std::vector<std::string> &args,
                         const std::vector<std::pair<std::string, std::string>> &env) const {
    Invocation inv = roots_invocation(root_.path(), name, args, env);
    inv.env.emplace_back("TAVOTEST_FILES", root_.path());
    inv.env.emplace_back("TAVOTEST_NOW", std::to_string(fixture_now));
    inv.cwd = cwd_.path();
    inv.uid = user_;
    return tavotest::run(inv);
}

std::string expected_answer(std::string_view machine, View view, std::string_view name) {
    const std::string base = fixture_dir(machine) + "/expected/" + std::string(name);
    // Without a ".nobody" file, both views share one expected answer.
    if (view == View::nobody && fs::exists(base + ".nobody")) return read_whole(base + ".nobody");
    return read_whole(base);
}

}  // namespace tavotest::linux_pc
