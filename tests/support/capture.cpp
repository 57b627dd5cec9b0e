// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/capture.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavotest {

// Runs the build's programs on a chosen machine and compares two machines by what the programs
// print. Captures and replays both go through run_at, which selects the machine with TAVOROOT; a
// comparison makes two such runs for each replay and checks output, errors and status. The check
// of withheld lines must match the whole text, so empty text passes, but one other line or a
// missing last newline fails.
bool only_withheld_lines(const std::string &err) {
    static const std::regex withheld(R"(([^:\n]+: [^\n]+: not captured\n)*)");
    return std::regex_match(err, withheld);
}

RunResult run_at(const std::string &root, const std::string &program, const std::vector<std::string> &args,
                 const Environment &env, const std::function<void()> &in_child) {
    // Declared here so that it outlives the run, whose working directory it is.
    TempDir empty;
    Invocation inv{.program = program, .args = args, .env = env, .cwd = empty.path(), .in_child = in_child};
    // For the live machine the variable is not added at all, rather than added empty.
    if (!root.empty()) inv.env.emplace_back("TAVOROOT", root);
    return run(inv);
}

RunResult capture_into(const std::string &root, const std::string &dir, const Environment &env,
                       std::vector<std::string> options, const std::function<void()> &in_child) {
    // The directory goes last, after the options; the vector is a copy, so the caller's stays as
    // it was.
    options.push_back(dir);
    return run_at(root, "tavo-capture", options, env, in_child);
}

const std::vector<Replay> every_report = {
    {"tavo", {"-v"}},
    {"tavo", {}},
    {"kip", {"-X", "-v", "cpu", "ram", "rom", "mp", "con", "bus", "eisa", "isa", "pci", "pcmcia", "cfg"}},
    {"quoddle", {"-X"}},
    {"hasit", {"-v", "mp", "eisa", "isa", "pcmcia"}},
    {"tavo", {"-s", "-r", "isa"}},
};

void expect_same_replays(const std::string &original, const std::string &copy, const std::vector<Replay> &replays,
                         const Environment &original_env, const Environment &copy_env) {
    for (const Replay &r : replays) {
        RunResult a = run_at(original, r.program, r.args, original_env);
        RunResult b = run_at(copy, r.program, r.args, copy_env);
        std::string what = std::string(r.program);
        for (const std::string &arg : r.args) what += " " + arg;
        // These checks do not stop the test, so one pass shows every replay that differs, each
        // labelled with its command line, such as "hasit -v mp eisa isa pcmcia".
        EXPECT_EQ(a.out, b.out) << what;
        EXPECT_EQ(a.err, b.err) << what;
        EXPECT_EQ(a.status, b.status) << what;
    }
}

}  // namespace tavotest
