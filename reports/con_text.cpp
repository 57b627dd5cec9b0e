// SPDX-License-Identifier: GPL-2.0-or-later
#include "reports/con_text.h"

#include <cerrno>
#include <cstring>

#include "common/output.h"
#include "platform/platform.h"

namespace console {

namespace {
// Folds ASCII letters only, whatever the locale; other bytes compare as they stand.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool starts_nocase(const char *text, const char *key) {
    // Text that ends before key fails at its terminator, and an empty key matches any text.
    for (; *key; ++text, ++key)
        if (!*text || lower(*text) != lower(*key)) return false;
    return true;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

void store(char (&buffer)[ident_size], std::string_view text) {
    // One byte is held back for the terminator: of 200 characters, 127 are copied.
    size_t n = text.size() < ident_size - 1 ? text.size() : ident_size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void cut(char *text, size_t limit) {
    if (strlen(text) > limit) text[limit] = '\0';
}

char *trim_line(char *line) {
    size_t n = strlen(line);
    while (n && is_white(line[n - 1])) --n;
    line[n] = '\0';
    return skip_white(line);
}

char *next_token(char *&cursor, const char *separators) {
    char *start = cursor + strspn(cursor, separators);
    if (!*start) {
        cursor = start;
        return nullptr;
    }
    char *end = start + strcspn(start, separators);
    // The separator becomes the terminator and cursor steps past it; at the end of the text cursor
    // stays on the terminator, so the next call returns nullptr.
    if (*end) *end++ = '\0';
    cursor = end;
    return start;
}

void NameList::add(FILE *out, std::string_view name) {
    if (first_) {
        fprintf(out, "%.*s", print_width(name), name.data());
        column_ = name.size();
        first_ = false;
    } else if (column_ > 50) {
        fprintf(out, ",\n\t%.*s", print_width(name), name.data());
        column_ = name.size();
    } else {
        fprintf(out, ", %.*s", print_width(name), name.data());
        // The 2 counts the comma and the blank: names of 20, 20 and 10 characters reach column 54,
        // so a fourth starts a new line.
        column_ += name.size() + 2;
    }
}

File open_config(const char *path, int *err) {
    FILE *f = nullptr;
    int e;
    if (strlen(path) > path_max) {
        e = ENAMETOOLONG;
    } else {
        // Clearing errno keeps an older error from being reported; a failure that sets none counts
        // as ENOENT.
        errno = 0;
        f = platform::fopen(path, "r");
        e = errno ? errno : ENOENT;
    }
    if (!f) {
        debug_print("cannot open: %s: %s", path, strerror(e));
        if (err) *err = e;
    }
    return File(f);
}

char *next_config_line(FILE *f, char (&buffer)[line_size]) {
    while (fgets(buffer, line_size, f)) {
        char *line = trim_line(buffer);
        // The result points into buffer, so the next call with the same buffer overwrites it.
        if (*line && *line != '#') return line;
    }
    return nullptr;
}

}  // namespace console
