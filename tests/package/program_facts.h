// SPDX-License-Identifier: GPL-2.0-or-later
// What the program itself tells about its names, options and reports, so
// that the manual page and the shell completion are held to it and cannot
// drift away from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavotest {

struct PersonalityFacts {
    std::string name;
    std::string letters;        // every option letter of its option string, in order
    std::string with_argument;  // the letters among them that take an argument
    std::string accepted;       // the letters the program really accepts under this name
};

// The four personalities, their option strings, and which options each one
// accepts when run (quoddle and hasit refuse -r, which their parser knows).
const std::vector<PersonalityFacts> &personalities();

// Every report's names as the registry holds them, the report's own first.
std::vector<std::vector<std::string>> report_names();

// The option letters tavo-capture's help names, in their order; empty when
// the capture is not built.
std::string capture_options();

// The exit statuses a program chooses itself, with the errno name of each
// ("" for 0), from the program's own table.
struct StatusFacts {
    int status;
    std::string errno_name;
};
std::vector<StatusFacts> program_exit_statuses();  // tavo and its other names
std::vector<StatusFacts> capture_exit_statuses();  // tavo-capture

// A file of the source tree ("docs/man/tavo.1") as text; empty when missing.
std::string source_file(std::string_view relative);

// Lines of a text, without their newlines.
std::vector<std::string> lines_of(std::string_view text);

}  // namespace tavotest
