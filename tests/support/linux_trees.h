// SPDX-License-Identifier: GPL-2.0-or-later
// Test support for the platform commands of a Linux machine: copies of what
// Linux showed on real machines (tests/fixtures/linux-pc), as root or as an
// unprivileged user saw them, and runs of the program on them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/image.h"

namespace tavotest::linux_pc {

enum class View { root, nobody };

// The moment the answers are told is now in these runs: 12/21/2026 03:45:14 UTC.
inline constexpr long long fixture_now = 1797824714;

// A machine of tests/fixtures/linux-pc ("q35-pc", "pc", "cloud-vm") copied
// into a directory laid out like /. For the nobody view the files that
// differ for an unprivileged user are laid over root's, and the paths that
// user could not read are made unreadable: for a test run by root, the
// program then runs as nobody.
class LinuxTree {
public:
    LinuxTree(std::string_view machine, View view);
    const TempDir &root() const { return root_; }
    // Runs the program (or the capture, as "tavo-capture") on the tree,
    // with "now" fixed; status 126 when the user could not be taken on.
    RunResult run(std::string_view name, const std::vector<std::string> &args,
                  const std::vector<std::pair<std::string, std::string>> &env = {}) const;
    // A directory the program's user may write to.
    const TempDir &scratch() const { return scratch_; }

private:
    TempDir root_, cwd_, scratch_;
    std::optional<unsigned> user_;
};

// The expected text of an answer, from the machine's expected/ directory:
// NAME.nobody for the nobody view where it differs, else NAME.
std::string expected_answer(std::string_view machine, View view, std::string_view name);

}  // namespace tavotest::linux_pc
