// SPDX-License-Identifier: GPL-2.0-or-later
// Text helpers of the console report's two halves (graphics; mice and
// sound). Everything the console report shows comes from configuration
// text, read line by line through fixed buffers and worked on in place.
#pragma once

#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

namespace console {

// Physical lines are read into buffers of this size, so longer ones arrive
// in pieces; identifiers and descriptions keep at most 127 characters and
// paths at most 255.
constexpr int line_size = 256;
constexpr size_t ident_size = 128;
constexpr size_t path_max = 255;

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

inline bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline char *skip_white(char *p) {
    while (is_white(*p)) ++p;
    return p;
}

inline const char *skip_white(const char *p) {
    while (is_white(*p)) ++p;
    return p;
}

// "%.*s" takes an int: a longer view is printed as far as an int reaches.
inline int print_width(std::string_view v) { return v.size() > INT_MAX ? INT_MAX : static_cast<int>(v.size()); }

// Whether text begins with key, ignoring case.
bool starts_nocase(const char *text, const char *key);
bool equal_nocase(std::string_view a, std::string_view b);

// Copies at most 127 characters of text into a 128-byte buffer.
void store(char (&buffer)[ident_size], std::string_view text);
// Cuts text to at most limit characters.
void cut(char *text, size_t limit);

// Drops white space at the end in place; returns the line past the white
// space at its start.
char *trim_line(char *line);
// The next token of cursor delimited by separators, terminated in place;
// cursor moves past it. nullptr when only separators are left.
char *next_token(char *&cursor, const char *separators);

// Opens a configuration file; a failed open is a debug line only and its
// errno is left in err. A path longer than 255 characters is never opened
// (a shortened one could name another file) and fails as too long.
File open_config(const char *path, int *err = nullptr);

// The names of a group (terminals, devices), one after another: ", "
// between them, and once a line holds more than 50 columns of them, the
// next one after ",", a new line and a tab.
class NameList {
public:
    void add(FILE *out, std::string_view name);

private:
    size_t column_ = 0;
    bool first_ = true;
};

// The run's handler ends it when memory runs out. While one of these lives,
// running out throws instead, so that a file too large for memory ends the
// reading of that file, not the run.
class ExhaustionThrows {
public:
    ExhaustionThrows() : saved_(std::set_new_handler(nullptr)) {}
    ~ExhaustionThrows() { std::set_new_handler(saved_); }
    ExhaustionThrows(const ExhaustionThrows &) = delete;
    ExhaustionThrows &operator=(const ExhaustionThrows &) = delete;

private:
    std::new_handler saved_;
};

// The next line that holds something other than a comment, trimmed at both
// ends; nullptr at the end of the file.
char *next_config_line(FILE *f, char (&buffer)[line_size]);

}  // namespace console
