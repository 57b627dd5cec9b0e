// SPDX-License-Identifier: GPL-2.0-or-later
#include "front/capture_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace capture {

bool say_steps = false;

void step(const char *fmt, ...) {
    if (!say_steps) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
}

void not_captured(const std::string &what, const std::string &path, int error) {
    static std::set<std::string> said;
    std::string line = what + ": " + path + ": " + strerror(error) + ": not captured";
    if (said.insert(line).second) fprintf(stderr, "%s\n", line.c_str());
}

void fatal(const std::string &path, int error) {
    fprintf(stderr, "%s: %s: %s\n", program_name, path.c_str(), strerror(error));
    exit(error ? error : 1);
}

}  // namespace capture
