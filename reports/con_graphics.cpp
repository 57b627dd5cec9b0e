// The console report's graphics half: the adapters named in the graphics
// description database's card list, each with the modes its adapter file
// describes, and the monitors of its screen list.
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "common/output.h"
#include "common/settings.h"
#include "reports/con.h"
#include "reports/con_text.h"

namespace console {

namespace {

constexpr char pixdexDir[] = "/usr/lib/pixdex";
constexpr char card_title[] = "    Graphics card configuration\n";
constexpr char screen_title[] = "    Graphics display configuration\n";

}  // namespace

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

// ---- Graphics adapters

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

// ---- Monitors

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

}  // namespace console
