// SPDX-License-Identifier: GPL-2.0-or-later
// The platform commands the reports copy that a Linux machine lacks,
// answered by the live backend itself from what Linux knows: no shell, no
// process. Only the exact command lines of the reports are answered; each
// answer is what the whole command line prints, its later pipeline stages
// (sed, grep) applied here.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

struct PlatformCommand {
    const char *line;
    // What the platform's tool prints.
    std::string (*tool)();
    // What the rest of the pipeline makes of it.
    std::string (*stages)(std::string_view);
};

// The command line's answer, or nullptr when it is none of the commands
// answered here (and goes to the shell).
const PlatformCommand *find_platform_command(const char *line);

// Writes the answer to out; the exit status, 0.
int answer_platform_command(const PlatformCommand &command, FILE *out);

// The pipeline stages: sed 's/=/\t=\t/' (the first equals sign of each line
// gets a tab on each side), grep DEVNUM, sed '1d;2d'.
std::string tab_around_first_equals(std::string_view text);
std::string lines_holding_devnum(std::string_view text);
std::string without_first_two_lines(std::string_view text);

}  // namespace platform
