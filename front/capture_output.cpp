// SPDX-License-Identifier: GPL-2.0-or-later
#include "front/capture_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace capture {

// Formats messages for standard error and decides which are said: steps pass only while say_steps
// is set, a "not captured" line is dropped when the same line was said before, and a fatal error
// ends the process. The last two send paths through quoted_path first, so that a control character
// cannot break the line.
bool say_steps = false;

void step(const char *fmt, ...) {
    if (!say_steps) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
}

void not_captured(const std::string &what, const std::string &path, int error, const std::string &part) {
    static std::set<std::string> said;
    // The whole line is the key, so the same path with another error or part is still said.
    std::string line = what + ": " + quoted_path(path) + part + ": " + strerror(error) + ": not captured";
    if (said.insert(line).second) fprintf(stderr, "%s\n", line.c_str());
}

void fatal(const std::string &path, int error) {
    fprintf(stderr, "%s: %s: %s\n", program_name, quoted_path(path).c_str(), strerror(error));
    // A status of 0 would report success, so an error of 0 ends the run with 1.
    exit(error ? error : 1);
}

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The escape of a control character inside $'...'.
void append_escaped(std::string &out, unsigned char c) {
    static constexpr struct {
        unsigned char byte;
        char letter;
    } named[] = {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}};
    for (const auto &n : named) {
        if (n.byte == c) {
            out += '\\';
            out += n.letter;
            return;
        }
    }
    // Three digits with leading zeros: 0x1B becomes \033.
    char octal[8];
    snprintf(octal, sizeof octal, "\\%03o", c);
    out += octal;
}

}  // namespace

std::string quoted_path(std::string_view path) {
    bool plain = true;
    for (char c : path) plain = plain && !is_control(static_cast<unsigned char>(c));
    if (plain) return std::string(path);
    // Plain runs in single quotes, control characters in $'...' between them.
    std::string out = "'";
    bool escaping = false;
    for (char c : path) {
        auto byte = static_cast<unsigned char>(c);
        if (is_control(byte)) {
            // Closes the plain quotes and opens $'...', once for a whole run of control
            // characters.
            if (!escaping) out += "'$'";
            escaping = true;
            append_escaped(out, byte);
            continue;
        }
        if (escaping) out += "''";
        escaping = false;
        // Single quotes allow no escape inside them, so a quote closes them, stands escaped, and
        // opens them again.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace capture
