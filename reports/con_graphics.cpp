// SPDX-License-Identifier: GPL-2.0-or-later
// The console report's graphics half: the adapters named in the graphics
// description database's card list, each with the modes its adapter file
// describes, and the monitors of its screen list.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// An adapter description file's lines as a scan sees them.
struct AdapterLine {
    enum Kind : unsigned char { header, data, other };
    Kind kind = other;
    unsigned char key = 0;    // header: the index of its key
    bool described = false;   // header: a description follows the identifier
    bool opens = false;       // other: begins with "{"
    bool closes = false;      // other: begins with "}"
    const KeyRow *row = nullptr;  // other: the data key that takes it
    std::string_view word;    // header: the identifier
    std::string_view text;    // header: the description; data key: the value
};

// Classifies a line in place: the key line rule may cut it at a ';'.
AdapterLine classify(char *line) {
    AdapterLine l;
    for (int i = 0; i < header_count; ++i) {
        size_t n = strlen(header_keys[i].key);
        if (!starts_nocase(line, header_keys[i].key) || !is_white(line[n])) continue;
        l.kind = AdapterLine::header;
        l.key = static_cast<unsigned char>(i);
        char *word = skip_white(line + n);
        char *end = word;
        while (*end && !is_white(*end)) ++end;
        l.word = std::string_view(word, static_cast<size_t>(end - word));
        l.described = *end != '\0';
        char *description = skip_white(end);
        if (*description == '"') {
            ++description;
            const char *close = strchr(description, '"');
            l.text = std::string_view(description, close ? static_cast<size_t>(close - description) : strlen(description));
        } else {
            l.text = description;
        }
        return l;
    }
    if (equal_nocase(line, "DATA")) {
        l.kind = AdapterLine::data;
        return l;
    }
    l.opens = *line == '{';
    l.closes = *line == '}';
    l.row = match_key(line, card_keys, &l.text);
    return l;
}

// One assignment's scan of an adapter file: the header lines VENDOR, MODEL,
// CLASS and MODE that match it in this order, then DATA, "{", the data keys
// up to "}".
class AssignmentScan {
public:
    AssignmentScan(FILE *out, const std::string &path, const char *const ident[])
        : out_(out), path_(path), ident_(ident) {}

    int state() const { return state_; }
    int result() const { return printed_ ? 0 : 2; }
    bool matches(const AdapterLine &l) const { return l.described && equal_nocase(l.word, ident_[l.key]); }

    // A header line of the state's own key that matches: the sequence goes on.
    void advance(const AdapterLine &l) {
        store(header_text[l.key], l.text);
        state_ = l.key + 1;
    }

    void take(const AdapterLine &l) {
        if (l.kind == AdapterLine::header) {
            // A header line restarts the sequence at its own place.
            if (state_ > l.key) state_ = l.key;
            if (state_ == l.key && matches(l)) advance(l);
            return;
        }
        if (l.kind == AdapterLine::data) {
            if (state_ >= 4) state_ = 5;
        } else if (state_ == 5) {
            if (l.opens) state_ = 6;
        } else if (state_ == 6) {
            if (l.closes) {
                state_ = 0;
                return;
            }
            if (!l.row || !(verbose || l.row->shown_plain)) return;
            if (!printed_) {
                if (verbose) fprintf(out_, "\t    File:      %s\n", path_.c_str());
                for (int i = 0; i < header_count; ++i)
                    print_row(out_, "\t    ", 10, header_keys[i].label, header_text[i]);
                printed_ = true;
            }
            print_row(out_, "\t    ", 10, l.row->label, l.text);
        }
    }

private:
    FILE *out_;
    const std::string &path_;
    const char *const *ident_;
    int state_ = 0;
    bool printed_ = false;
};

// An adapter file read once for a section, as an index: the lines that can
// change a scan (a line that is no header, no DATA, no brace and no data key
// never does), and the positions of the header lines of each key, all of
// them and, by identifier in lower case, those with a description.
struct AdapterFile {
    int open_error = 0;
    bool indexed = false;  // else each description reads the file anew
    std::vector<std::unique_ptr<char[]>> texts;  // the kept lines' text, which never moves
    std::vector<AdapterLine> lines;
    std::vector<size_t> headers[header_count];
    std::unordered_map<std::string, std::vector<size_t>> described[header_count];
};


std::string lower_case(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view rebased(std::string_view view, const char *from, const char *to) {
    return view.empty() ? view : std::string_view(to + (view.data() - from), view.size());
}

// Reads the file into the index while the budget lasts; false when it ran
// out (the index is then given up) or the file cannot be opened.
bool index_adapter_file(AdapterFile &file, const std::string &path, size_t &budget) {
    File f = open_config(path.c_str(), &file.open_error);
    if (!f) return false;
    char buffer[line_size];
    size_t spent = 0;
    while (char *line = next_config_line(f.get(), buffer)) {
        const size_t length = strlen(line);
        AdapterLine l = classify(line);
        if (l.kind == AdapterLine::other && !l.opens && !l.closes && !l.row) continue;
        const size_t cost = sizeof(AdapterLine) + sizeof(std::unique_ptr<char[]>) + 2 * sizeof(size_t) + length + 1;
        if (cost > budget) {
            file = AdapterFile{};
            budget += spent;
            return false;
        }
        budget -= cost;
        spent += cost;
        if (l.kind == AdapterLine::header || l.row) {
            char *text = file.texts.emplace_back(std::make_unique_for_overwrite<char[]>(length + 1)).get();
            memcpy(text, line, length + 1);
            l.word = rebased(l.word, line, text);
            l.text = rebased(l.text, line, text);
        }
        if (l.kind == AdapterLine::header) {
            file.headers[l.key].push_back(file.lines.size());
            if (l.described) file.described[l.key][lower_case(l.word)].push_back(file.lines.size());
        }
        file.lines.push_back(l);
    }
    file.indexed = true;
    return true;
}

// The first position at or after from in a sorted list, or none.
size_t first_from(const std::vector<size_t> &positions, size_t from, size_t none) {
    auto it = std::lower_bound(positions.begin(), positions.end(), from);
    return it == positions.end() ? none : *it;
}

// The scan over the index. In the states before a matching MODE line only
// header lines count: a line of a lower key takes the state back to its
// own, a line of the state's own key with the assignment's identifier takes
// it on, every other line is passed over; so the scan goes straight to
// whichever of the two comes first.
void scan_index(AssignmentScan &scan, const AdapterFile &file, const char *const ident[]) {
    const size_t end = file.lines.size();
    std::string wanted[header_count];
    for (int i = 0; i < header_count; ++i) wanted[i] = lower_case(ident[i]);
    size_t at = 0;
    while (at < end) {
        const int state = scan.state();
        if (state < header_count) {
            size_t back = end;
            for (int k = 0; k < state; ++k) back = std::min(back, first_from(file.headers[k], at, end));
            size_t on = end;
            auto found = file.described[state].find(wanted[state]);
            if (found != file.described[state].end()) on = first_from(found->second, at, end);
            if (on < back) {
                scan.advance(file.lines[on]);
                at = on + 1;
                continue;
            }
            if (back == end) return;
            at = back;
        }
        scan.take(file.lines[at++]);
    }
}

// The scan reading the file itself: the open's error, or the scan's result.
int scan_file(AssignmentScan &scan, const std::string &path) {
    int err = 0;
    File f = open_config(path.c_str(), &err);
    if (!f) return err;
    char buffer[line_size];
    while (char *line = next_config_line(f.get(), buffer)) scan.take(classify(line));
    return scan.result();
}

// What remembering a file takes besides its index, even for one that cannot
// be opened: its entry by path.
size_t entry_cost(const std::string &path) {
    return sizeof(std::pair<const std::string, AdapterFile>) + 2 * sizeof(void *) + path.size() + 1;
}

}  // namespace

// The adapter files of the index, by path, and what memory their indexes
// may still take.
struct AdapterFileIndex::Files {
    std::unordered_map<std::string, AdapterFile> by_path;
    size_t budget;
};

namespace {
AdapterFileIndex *live_index = nullptr;
}  // namespace

AdapterFileIndex::AdapterFileIndex(size_t budget) : files_(new Files{{}, budget}), outer_(live_index) {
    live_index = this;
}

AdapterFileIndex::~AdapterFileIndex() { live_index = outer_; }

int displayOneCard(FILE *out, const char *vendor, const char *model, const char *klass, const char *mode) {
    std::string path = std::string(pixdexDir) + "/" + vendor + "/" + model + ".pxd";
    const char *const ident[header_count] = {vendor, model, klass, mode};
    AssignmentScan scan(out, path, ident);
    if (!live_index) return scan_file(scan, path);
    AdapterFileIndex::Files &files = *live_index->files_;
    auto entry = files.by_path.find(path);
    if (entry == files.by_path.end()) {
        // With the budget spent, a file not met before is not remembered.
        if (entry_cost(path) > files.budget) return scan_file(scan, path);
        files.budget -= entry_cost(path);
        entry = files.by_path.try_emplace(path).first;
        index_adapter_file(entry->second, path, files.budget);
        if (entry->second.open_error) return entry->second.open_error;
    } else if (entry->second.open_error) {
        debug_print("cannot open: %s: %s", path.c_str(), strerror(entry->second.open_error));
        return entry->second.open_error;
    }
    const AdapterFile &file = entry->second;
    if (!file.indexed) return scan_file(scan, path);
    scan_index(scan, file, ident);
    return scan.result();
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
    AdapterFileIndex index;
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
