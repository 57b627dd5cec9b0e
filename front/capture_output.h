// SPDX-License-Identifier: GPL-2.0-or-later
// What tavo-capture says on standard error: its steps (-v), what it could
// not capture, and the one line that ends a failed run.
#pragma once

#include <string>
#include <string_view>

namespace capture {

inline constexpr char program_name[] = "tavo-capture";

// -v: each step is said as it runs.
extern bool say_steps;
void step(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// "WHAT: PATH[PART]: ERROR: not captured", said once however often it is
// met; part says which part of PATH (" from byte 4096").
void not_captured(const std::string &what, const std::string &path, int error, const std::string &part = "");

// "tavo-capture: PATH: ERROR", then the end of the run with error as its
// status.
[[noreturn]] void fatal(const std::string &path, int error);

// A path as a message shows it: as it stands, or where it holds a control
// character, quoted for the shell as the system's own tools quote it
// ('a'$'\n''b'), so that a message stays one line.
std::string quoted_path(std::string_view path);

}  // namespace capture
