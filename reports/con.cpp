// The console report: graphics adapters and monitors from the graphics
// description database, mice from the input-event files and the sound
// driver's status text. Everything here comes from configuration text, never
// from the hardware, and every section whose file is missing is left out.
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/util.h"
#include "platform/platform.h"
#include "reports/reports.h"

const char *const callme_con[] = {"con", "console", "screen", "keyboard", "kbd", "sound", "audio", nullptr};
const char short_help_con[] = "Console configuration";

int have_con() { return 1; }
int say_con() { return have_con(); }

namespace console {

// Text helpers of this report; they work in place on NUL-terminated buffers.
char *trim_line(char *line);
char *next_token(char *&cursor, const char *separators);
bool key_line_applies(char *line, const char *key, std::string_view *value);
bool resources_all_zero(const char *item);

namespace {

constexpr char pixdexDir[] = "/usr/lib/pixdex";
constexpr char ttysName[] = "/usr/lib/event/ttys";
constexpr char devicesName[] = "/usr/lib/event/devices";
constexpr char sndstatName[] = "/dev/sndstat";

constexpr char card_title[] = "    Graphics card configuration\n";
constexpr char screen_title[] = "    Graphics display configuration\n";
constexpr char mouse_title[] = "    Mouse configuration\n";
constexpr char sound_title[] = "    Sound configuration";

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

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char *skip_white(char *p) {
    while (is_white(*p)) ++p;
    return p;
}

const char *skip_white(const char *p) {
    while (is_white(*p)) ++p;
    return p;
}

// Whether text begins with key, ignoring case.
bool starts_nocase(const char *text, const char *key) {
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

// Copies at most 127 characters of text into a 128-byte buffer.
void store(char (&buffer)[ident_size], std::string_view text) {
    size_t n = text.size() < ident_size - 1 ? text.size() : ident_size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void cut(char *text, size_t limit) {
    if (strlen(text) > limit) text[limit] = '\0';
}

// "%.*s" takes an int: a longer view is printed as far as an int reaches.
int print_width(std::string_view v) { return v.size() > INT_MAX ? INT_MAX : static_cast<int>(v.size()); }

// Opens a configuration file; a failed open is a debug line only and its
// errno is left in err. A path longer than 255 characters is never opened
// (a shortened one could name another file) and fails as too long.
File open_config(const char *path, int *err = nullptr) {
    FILE *f = nullptr;
    int e;
    if (strlen(path) > path_max) {
        e = ENAMETOOLONG;
    } else {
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

// The next line that holds something other than a comment, trimmed at both
// ends; nullptr at the end of the file.
char *next_config_line(FILE *f, char (&buffer)[line_size]) {
    while (fgets(buffer, line_size, f)) {
        char *line = trim_line(buffer);
        if (*line && *line != '#') return line;
    }
    return nullptr;
}

}  // namespace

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
    if (*end) *end++ = '\0';
    cursor = end;
    return start;
}

bool key_line_applies(char *line, const char *key, std::string_view *value) {
    size_t n = strlen(key);
    if (!starts_nocase(line, key) || !(is_white(line[n]) || line[n] == '=')) return false;
    if (char *semicolon = strchr(line + n, ';')) *semicolon = '\0';
    char *p = skip_white(line + n);
    if (*p != '=') return false;
    p = skip_white(p + 1);
    if (*p == '"') {
        ++p;
        const char *close = strchr(p, '"');
        size_t length = close ? static_cast<size_t>(close - p) : strlen(p);
        if (length == 0) return false;
        *value = std::string_view(p, length);
        return true;
    }
    *value = std::string_view(p);
    return true;
}

namespace {

// One number of a scanf conversion: optional sign, then digits of the base
// (hexadecimal may carry a 0x prefix). Leaves p after it; nullopt when no
// digit stands there. The answer is whether the number is zero, which stays
// exact for numbers too long for any integer type.
std::optional<bool> scan_is_zero(const char *&p, bool hex) {
    p = skip_white(p);
    if (*p == '+' || *p == '-') ++p;
    auto digit = [hex](char c) {
        return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    };
    if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit(p[2])) p += 2;
    if (!digit(*p)) return std::nullopt;
    bool zero = true;
    for (; digit(*p); ++p) zero = zero && *p == '0';
    return zero;
}

bool scan_word(const char *&p, const char *word) {
    p = skip_white(p);
    size_t n = strlen(word);
    if (strncmp(p, word, n) != 0) return false;
    p += n;
    return true;
}

}  // namespace

bool resources_all_zero(const char *item) {
    const char *p = strstr(item, " at ");
    if (!p) return false;
    // The pattern " at %lx irq %d drq %d", read the way scanf reads it.
    std::optional<bool> address, irq, drq;
    if (!scan_word(p, "at") || !(address = scan_is_zero(p, true))) return false;
    if (!scan_word(p, "irq") || !(irq = scan_is_zero(p, false))) return false;
    if (!scan_word(p, "drq") || !(drq = scan_is_zero(p, false))) return false;
    return *address && *irq && *drq;
}

// ---- Graphics adapters -------------------------------------------------

namespace {

struct KeyRow {
    const char *key;
    const char *label;
    bool shown_plain;  // shown without verbose
};

constexpr KeyRow card_keys[] = {
    {"XDRIVER", "X Driver", false}, {"VISUAL", "Visual", true},  {"DEPTH", "Depth", true},
    {"PIXWIDTH", "Width", true},    {"PIXHEIGHT", "Height", true}, {"FREQUENCY", "Frequency", true},
};
static_assert(std::size(card_keys) == 6);

constexpr KeyRow screen_keys[] = {
    {"DESCRIPTION", "Description", true}, {"MON_VENDOR", "Vendor", true}, {"MON_MODEL", "Model", true},
    {"WIDTH", "Width", true},             {"HEIGHT", "Height", true},     {"Type", "Type", true},
};
static_assert(std::size(screen_keys) == 6);

// The header keys of an adapter file, in the order they must match.
constexpr KeyRow header_keys[] = {
    {"VENDOR", "Vendor", true}, {"MODEL", "Model", true}, {"CLASS", "Class", true}, {"MODE", "Mode", true}};
constexpr int header_count = 4;
static_assert(std::size(header_keys) == header_count);

// The descriptions last taken from matching header lines.
char header_text[header_count][ident_size];

// The first row of the table that takes the line under the key line rule.
template <size_t N>
const KeyRow *match_key(char *line, const KeyRow (&table)[N], std::string_view *value) {
    for (const KeyRow &row : table)
        if (key_line_applies(line, row.key, value)) return &row;
    return nullptr;
}

void print_row(FILE *out, const char *indent, unsigned width, const char *label, std::string_view value) {
    fprintf(out, "%s%s:%s%.*s\n", indent, label, spaces(width - static_cast<unsigned>(strlen(label))),
            print_width(value), value.data());
}

}  // namespace

int displayOneCard(FILE *out, const char *vendor, const char *model, const char *klass, const char *mode) {
    std::string path = std::string(pixdexDir) + "/" + vendor + "/" + model + ".pxd";
    int err = 0;
    File f = open_config(path.c_str(), &err);
    if (!f) return err;

    const char *const ident[header_count] = {vendor, model, klass, mode};
    int state = 0;
    bool printed = false;
    char buffer[line_size];
    while (char *line = next_config_line(f.get(), buffer)) {
        int header = -1;
        for (int i = 0; i < header_count && header < 0; ++i) {
            size_t n = strlen(header_keys[i].key);
            if (starts_nocase(line, header_keys[i].key) && is_white(line[n])) header = i;
        }
        if (header >= 0) {
            // A header line restarts the sequence at its own place.
            if (state > header) state = header;
            if (state < header) continue;
            char *word = skip_white(line + strlen(header_keys[header].key));
            char *end = word;
            while (*end && !is_white(*end)) ++end;
            if (!*end) continue;
            if (!equal_nocase(std::string_view(word, static_cast<size_t>(end - word)), ident[header])) continue;
            state = header + 1;
            char *text = skip_white(end);
            if (*text == '"') {
                ++text;
                const char *close = strchr(text, '"');
                store(header_text[header],
                      std::string_view(text, close ? static_cast<size_t>(close - text) : strlen(text)));
            } else {
                store(header_text[header], text);
            }
            continue;
        }
        if (equal_nocase(line, "DATA") && state >= 4) {
            state = 5;
        } else if (state == 5) {
            if (*line == '{') state = 6;
        } else if (state == 6) {
            if (*line == '}') {
                state = 0;
                continue;
            }
            std::string_view value;
            const KeyRow *row = match_key(line, card_keys, &value);
            if (!row || !(verbose || row->shown_plain)) continue;
            if (!printed) {
                if (verbose) fprintf(out, "\t    File:      %s\n", path.c_str());
                for (int i = 0; i < header_count; ++i)
                    print_row(out, "\t    ", 10, header_keys[i].label, header_text[i]);
                printed = true;
            }
            print_row(out, "\t    ", 10, row->label, value);
        }
    }
    return printed ? 0 : 2;
}

namespace {

void describe_card(FILE *out, char (&ident)[header_count][ident_size]) {
    if (displayOneCard(out, ident[0], ident[1], ident[2], ident[3]) == 0) return;
    if (verbose) fprintf(out, "\t    File:      %s/%s/%s.pxd\n", pixdexDir, ident[0], ident[1]);
    fprintf(out, "\t    Info:      %s %s %s %s\n", ident[0], ident[1], ident[2], ident[3]);
}

// Splits "[/dev/]device:vendor.model.class.mode"; false when a field is missing.
bool split_card_assignment(char *line, char **device, char *ident[header_count]) {
    if (strncmp(line, "/dev/", 5) == 0) line += 5;
    char *cursor = line;
    if (!(*device = next_token(cursor, ":"))) return false;
    for (int i = 0; i < header_count; ++i) {
        if (!(ident[i] = next_token(cursor, "."))) return false;
        cut(ident[i], ident_size - 1);
    }
    return true;
}

}  // namespace

void displayCard(FILE *out) {
    std::string path = std::string(pixdexDir) + "/pixcards";
    File f = open_config(path.c_str());
    if (!f) return;
    bool title = false;
    if (verbose) {
        fputs(card_title, out);
        fprintf(out, "\tFile:     %s\n\n", path.c_str());
        title = true;
    }
    char current[header_count][ident_size];
    bool have_current = false;
    size_t column = 0;
    char buffer[line_size];
    while (char *line = next_config_line(f.get(), buffer)) {
        char *device;
        char *ident[header_count];
        if (!split_card_assignment(line, &device, ident)) continue;
        if (!title) {
            fputs(card_title, out);
            title = true;
        }
        bool same = have_current;
        for (int i = 0; i < header_count && same; ++i) same = strcmp(ident[i], current[i]) == 0;
        if (same) {
            if (column > 50) {
                fprintf(out, ",\n\t%s", device);
                column = strlen(device);
            } else {
                fprintf(out, ", %s", device);
                column += strlen(device) + 2;
            }
            continue;
        }
        if (have_current) {
            fputs("\n", out);
            describe_card(out, current);
        }
        fprintf(out, have_current ? "\n\t%s" : "\t%s", device);
        column = strlen(device);
        for (int i = 0; i < header_count; ++i) store(current[i], ident[i]);
        have_current = true;
    }
    f.reset();
    if (have_current) {
        fputs("\n", out);
        describe_card(out, current);
    }
    if (title) fputs("\n", out);
}

// ---- Monitors ------------------------------------------------------------

int displayOneScreen(FILE *out, const char *path) {
    int err = 0;
    File f = open_config(path, &err);
    if (!f) return err;
    bool printed = false;
    char buffer[line_size];
    while (char *line = next_config_line(f.get(), buffer)) {
        std::string_view value;
        if (const KeyRow *row = match_key(line, screen_keys, &value)) {
            print_row(out, "\t", 14, row->label, value);
            printed = true;
        }
    }
    return printed ? 0 : 2;
}

void displayScreen(FILE *out) {
    std::string list = std::string(pixdexDir) + "/pixscreens";
    File f = open_config(list.c_str());
    if (!f) return;
    bool title = false;
    if (verbose) {
        fputs(screen_title, out);
        fprintf(out, "\tFile:          %s\n", list.c_str());
        title = true;
    }
    char buffer[line_size];
    while (char *line = next_config_line(f.get(), buffer)) {
        if (verbose) fprintf(out, "\tInfo:          %s\n", line);
        // first.second:third.fourth
        static constexpr const char *separators[] = {".", ":", ".", "."};
        char *field[4];
        char *cursor = line;
        bool complete = true;
        for (int i = 0; i < 4 && complete; ++i) complete = (field[i] = next_token(cursor, separators[i])) != nullptr;
        if (!complete) continue;
        std::string path = std::string(pixdexDir) + "/scrdex/" + field[2] + "/" + field[3] + ".mon";
        debug_print("graphmon: %s", path.c_str());
        if (!title) {
            fputs(screen_title, out);
            title = true;
        }
        if (displayOneScreen(out, path.c_str()) != 0)
            fprintf(out, "\t%s %s %s %s\n", field[0], field[1], field[2], field[3]);
    }
    f.reset();
    if (title) fputs("\n", out);
}

// ---- Mice ------------------------------------------------------------------

namespace {

struct FreeChars {
    void operator()(char *p) const { free(p); }
};

// The logical-line buffer of readCfgLine, kept for the whole run. It grows
// with malloc: running out of memory ends a search, not the run.
struct LineBuffer {
    std::unique_ptr<char, FreeChars> data;
    size_t capacity = 0;
};
LineBuffer cfg_line;

// The description line found last (inside the line buffer), so that
// consecutive groups of one type read the description list once.
const char *mouse_cache = nullptr;

// Word n (counted from 1) of a line of white-space separated words.
std::string_view word(const char *line, int n) {
    const char *p = skip_white(line);
    while (*p) {
        const char *start = p;
        while (*p && !is_white(*p)) ++p;
        if (--n == 0) return std::string_view(start, static_cast<size_t>(p - start));
        p = skip_white(p);
    }
    return {};
}

}  // namespace

char *readCfgLine(FILE *f) {
    if (!f) return nullptr;
    size_t length = 0;
    for (;;) {
        if (cfg_line.capacity - length < 200) {
            size_t capacity = cfg_line.capacity + 1024;
            auto *grown = static_cast<char *>(malloc(capacity));
            if (!grown) return nullptr;
            if (length) memcpy(grown, cfg_line.data.get(), length);
            cfg_line.data.reset(grown);
            cfg_line.capacity = capacity;
            mouse_cache = nullptr;  // it pointed into the old buffer
        }
        char *text = cfg_line.data.get();
        size_t room = cfg_line.capacity - length;
        if (!fgets(text + length, room > INT_MAX ? INT_MAX : static_cast<int>(room), f)) {
            text[length] = '\0';
            return length ? text : nullptr;
        }
        length += strlen(text + length);
        while (length && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
        text[length] = '\0';
        if (length == 0) continue;
        if (text[length - 1] == '\\') {
            // The next physical line continues this one, with no separator.
            text[--length] = '\0';
            continue;
        }
        return text;
    }
}

const char *getMouseInfo(const char *type) {
    if (!type || !*type) return nullptr;
    size_t n = strlen(type);
    auto describes = [type, n](const char *line) { return strncmp(line, type, n) == 0 && is_white(line[n]); };
    if (mouse_cache && describes(mouse_cache)) return mouse_cache;
    File f = open_config(devicesName);
    if (!f) return nullptr;
    while (const char *line = readCfgLine(f.get())) {
        mouse_cache = line;
        if (describes(line)) return line;
    }
    mouse_cache = nullptr;
    return nullptr;
}

// Forgets the cached description line (for fuzzing, which runs the report
// again and again in one process).
void reset_mouse_cache() { mouse_cache = nullptr; }

void displayOneMouse(FILE *out, const char *type) {
    fputs("\n", out);
    const char *line = getMouseInfo(type);
    if (!line) {
        fprintf(out, "\t    Unknown mouse type: %s\n", type);
        return;
    }
    debug_print("Mouse: %s", line);
    fputs("\t    Driver:      ", out);
    std::string_view driver = word(line, 4);
    if (!driver.empty())
        fprintf(out, "%.*s\n", print_width(driver), driver.data());
    else
        fprintf(out, "%s\n", type);
    if (const char *name = strstr(line, "NAME=\"")) {
        name += 6;
        if (const char *close = strchr(name, '"'))
            fprintf(out, "\t    Description: %.*s\n", print_width({name, static_cast<size_t>(close - name)}), name);
    }
    std::string_view port = word(line, 2);
    if (!port.empty()) fprintf(out, "\t    Port:        %.*s\n", print_width(port), port.data());
}

void displayMouse(FILE *out) {
    File f = open_config(ttysName);
    if (!f) return;
    bool title = false;
    if (verbose) {
        fputs(mouse_title, out);
        fprintf(out, "\tFiles:\t%s\n\t\t%s\n", ttysName, devicesName);
        title = true;
    }
    std::optional<std::string> current;
    size_t column = 0;
    char buffer[line_size];
    while (fgets(buffer, line_size, f.get())) {
        // Only trailing white space goes: a leading blank makes an empty terminal name.
        size_t n = strlen(buffer);
        while (n && is_white(buffer[n - 1])) --n;
        buffer[n] = '\0';
        if (!*buffer || *buffer == '#') continue;
        char *terminal = buffer;
        char *type = terminal;
        while (*type && !is_white(*type)) ++type;
        if (!*type) continue;
        *type = '\0';
        type = skip_white(type + 1);
        if (!*type) continue;
        if (strncmp(terminal, "ttyp", 4) == 0) continue;  // pseudo-terminals
        if (!title) {
            fputs(mouse_title, out);
            title = true;
        }
        if (current && *current == type) {
            if (column > 50) {
                fprintf(out, ",\n\t%s", terminal);
                column = strlen(terminal);
            } else {
                fprintf(out, ", %s", terminal);
                column += strlen(terminal) + 2;
            }
            continue;
        }
        if (current) displayOneMouse(out, current->c_str());
        fprintf(out, "\n\t%s", terminal);
        column = strlen(terminal);
        current = type;
    }
    f.reset();
    if (current) displayOneMouse(out, current->c_str());
    if (title) fputs("\n", out);
}

// ---- Sound -----------------------------------------------------------------

namespace {

// The first line names the driver: "name: version (details)".
void print_driver_line(FILE *out, char *line) {
    char *colon = strchr(line, ':');
    if (!colon) {
        fprintf(out, "\t%s\n", line);
        return;
    }
    *colon = '\0';
    fprintf(out, "\t%s:\n", line);
    char *rest = skip_white(colon + 1);
    if (!*rest) return;
    char *paren = strchr(rest, '(');
    if (!paren) {
        fprintf(out, "\t    %s\n", rest);
        return;
    }
    *paren = '\0';
    fprintf(out, "\t    %s\n", rest);
    char *details = skip_white(paren + 1);
    size_t n = strlen(details);
    if (n && details[n - 1] == ')') details[n - 1] = '\0';
    if (*details) fprintf(out, "\t    %s\n", details);
}

}  // namespace

void displaySound(FILE *out) {
    File f = open_config(sndstatName);
    if (!f) return;
    bool title = false;
    if (verbose) {
        fprintf(out, "%s\n\tFile:     %s\n", sound_title, sndstatName);
        title = true;
    }
    // 0: before the driver line; 1: a heading is expected; 2: a list heading
    // without an item yet; 3: a heading without a list, or an item, printed.
    int state = 0;
    char buffer[line_size];
    while (fgets(buffer, line_size, f.get())) {
        char *line = trim_line(buffer);
        if (!*line) {
            if (state == 2) fputs("\t    None\n", out);
            if (state >= 2) state = 1;
            continue;
        }
        if (!title) {
            fprintf(out, "%s\n\n", sound_title);
            title = true;
        }
        if (state == 0) {
            state = 1;
            print_driver_line(out, line);
        } else if (state == 1) {
            fprintf(out, "\n\t%s\n", line);
            state = line[strlen(line) - 1] == ':' ? 2 : 3;
        } else {
            if (*line == '(') {
                ++line;
                size_t n = strlen(line);
                if (n && line[n - 1] == ')') line[n - 1] = '\0';
            }
            // Devices the driver knows of but found nowhere are hidden.
            if (!verbose && resources_all_zero(line)) continue;
            fprintf(out, "\t    %s\n", line);
            state = 3;
        }
    }
    if (state == 2) fputs("\t    None\n", out);
    if (state > 0) fputs("\n", out);
}

}  // namespace console

void report_con(FILE *out) {
    report_when(out, "console");
    console::displayCard(out);
    console::displayScreen(out);
    console::displayMouse(out);
    console::displaySound(out);
}
