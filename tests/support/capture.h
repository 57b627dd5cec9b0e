// SPDX-License-Identifier: GPL-2.0-or-later
// Test support for tavo-capture: runs of the build's programs on a machine
// (an image or the live one) in an empty directory, and the comparison of
// a machine's runs with its captured image's.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/image.h"

namespace tavotest {

using Environment = std::vector<std::pair<std::string, std::string>>;

// A run of a program of the build on the machine at root (empty: the live
// machine), in an empty directory, with env added to the environment.
RunResult run_at(const std::string &root, const std::string &program, const std::vector<std::string> &args,
                 const Environment &env = {}, const std::function<void()> &in_child = {});

// tavo-capture writing the machine at root (empty: the live machine) into dir.
RunResult capture_into(const std::string &root, const std::string &dir, const Environment &env = {},
                       std::vector<std::string> options = {}, const std::function<void()> &in_child = {});

// Whether err holds nothing but lines that say what this machine withholds
// from a live capture ("processors: 2 and above: Invalid argument: not
// captured" where the run may not use every processor, say).
bool only_withheld_lines(const std::string &err);

struct Replay {
    const char *program;
    std::vector<std::string> args;
};

// Every report verbose and plain, with debug lines, and the presence answers.
extern const std::vector<Replay> every_report;

// Each replay run on the original machine (with original_env) and on its
// captured copy (with copy_env) prints the same and ends the same.
void expect_same_replays(const std::string &original, const std::string &copy,
                         const std::vector<Replay> &replays = every_report, const Environment &original_env = {},
                         const Environment &copy_env = {});

}  // namespace tavotest
