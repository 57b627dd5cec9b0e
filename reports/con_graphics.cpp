// SPDX-License-Identifier: GPL-2.0-or-later
// The console report's graphics half: the adapters named in the graphics
// description database's card list, each with the modes its adapter file
// describes, and the monitors of its screen list.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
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

// The first row of the table that takes the line under the key line rule.
template <size_t N>
const KeyRow *match_key(char *line, const KeyRow (&table)[N], std::string_view *value) {
    for (const KeyRow &row : table)
        if (key_line_applies(line, row.key, value)) return &row;
    return nullptr;
}

// "label: value" under an indent, the value starting after width columns.
std::string row_text(const char *indent, unsigned width, const char *label, std::string_view value) {
    return std::string(indent) + label + ":" + spaces(width - static_cast<unsigned>(strlen(label))) + std::string(value) +
           "\n";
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

// The assignments asked of one adapter file, as a tree of their four
// identifiers in lower case (vendor, model, class, mode): assignments that
// differ only in case end in one leaf, since they match the same lines.
class AssignmentTree {
public:
    static constexpr uint32_t root = 0;

    // The leaf of the identifiers, added when new.
    uint32_t add(const char *const ident[header_count]) {
        uint32_t node = root;
        for (int i = 0; i < header_count; ++i) {
            auto [edge, fresh] = edges_.try_emplace(edge_key(node, ident[i]), nodes_);
            if (fresh) ++nodes_;
            node = edge->second;
        }
        auto [leaf, fresh] = leaves_.try_emplace(node, static_cast<uint32_t>(leaves_.size()));
        return leaf->second;
    }

    std::optional<uint32_t> find(const char *const ident[header_count]) const {
        std::optional<uint32_t> node = root;
        for (int i = 0; i < header_count && node; ++i) node = child(*node, ident[i]);
        if (!node) return std::nullopt;
        auto leaf = leaves_.find(*node);
        return leaf == leaves_.end() ? std::nullopt : std::optional<uint32_t>(leaf->second);
    }

    // The node below node for an identifier in any case, or none.
    std::optional<uint32_t> child(uint32_t node, std::string_view word) const {
        auto edge = edges_.find(edge_key(node, word));
        return edge == edges_.end() ? std::nullopt : std::optional<uint32_t>(edge->second);
    }

    // The leaf's number, for a node of the fourth level.
    uint32_t leaf_of(uint32_t node) const { return leaves_.at(node); }
    size_t leaves() const { return leaves_.size(); }

private:
    static std::string edge_key(uint32_t node, std::string_view word) {
        std::string key(sizeof node, '\0');
        memcpy(key.data(), &node, sizeof node);
        for (char c : word) key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return key;
    }
    uint32_t nodes_ = 1;
    std::unordered_map<std::string, uint32_t> edges_;
    std::unordered_map<uint32_t, uint32_t> leaves_;
};

// What the description of one assignment prints.
struct Description {
    std::string text;
    bool printed = false;
};

// One reading of an adapter file for every assignment of the tree at once,
// each described as a scan of the whole file for it alone describes it: the
// header lines VENDOR, MODEL, CLASS and MODE that match it in this order,
// then DATA, "{", and the data keys up to "}".
//
// Where the scans stand follows from one chain of nodes down the tree: a
// header line of key i cuts the chain to depth i, then adds the child that
// its identifier names, when the tree has one. Each scan stands at the depth
// to which its own identifiers follow the chain, except one that a "}"
// ended, which stays at 0 until the next VENDOR line. Only the leaf at the
// end of a chain of depth 4 goes on to DATA and the braces. So the file is
// read once, at a cost per line that does not grow with the assignments.
class ModeReading {
public:
    ModeReading(const AssignmentTree &tree, const std::string &path, std::vector<Description> &described)
        : tree_(tree), path_(path), described_(described), closed_(tree.leaves(), false) {}

    void take(const AdapterLine &l) {
        if (l.kind == AdapterLine::header) {
            take_header(l);
            return;
        }
        if (depth_ < header_count || data_state_ == 0) return;
        const uint32_t leaf = tree_.leaf_of(chain_[header_count]);
        if (l.kind == AdapterLine::data) {
            data_state_ = 5;
        } else if (data_state_ == 5) {
            if (l.opens) data_state_ = 6;
        } else if (data_state_ == 6) {
            if (l.closes) {
                data_state_ = 0;
                closed_[leaf] = true;
                closed_list_.push_back(leaf);
            } else if (l.row && (verbose || l.row->shown_plain)) {
                print(described_[leaf], l);
            }
        }
    }

private:
    void take_header(const AdapterLine &l) {
        if (l.key == 0) {
            for (uint32_t leaf : closed_list_) closed_[leaf] = false;
            closed_list_.clear();
        }
        if (depth_ > l.key) depth_ = l.key;
        if (depth_ != l.key || !l.described) return;
        std::optional<uint32_t> next = tree_.child(chain_[depth_], l.word);
        if (!next) return;
        store(chain_text_[depth_], l.text);
        chain_[++depth_] = *next;
        if (depth_ == header_count) data_state_ = closed_[tree_.leaf_of(*next)] ? 0 : 4;
    }

    // A row, after the file and header rows when it is the description's
    // first; added whole or not at all.
    void print(Description &d, const AdapterLine &l) {
        std::string rows;
        if (!d.printed) {
            if (verbose) rows = "\t    File:      " + path_ + "\n";
            for (int i = 0; i < header_count; ++i) rows += row_text("\t    ", 10, header_keys[i].label, chain_text_[i]);
        }
        rows += row_text("\t    ", 10, l.row->label, l.text);
        d.text += rows;
        d.printed = true;
    }

    const AssignmentTree &tree_;
    const std::string &path_;
    std::vector<Description> &described_;
    uint32_t chain_[header_count + 1] = {AssignmentTree::root};
    int depth_ = 0;
    // The descriptions the header lines of the chain carried.
    char chain_text_[header_count][ident_size] = {};
    // Of the chain's leaf: 4 after its MODE line, 5 after DATA, 6 inside the
    // braces; 0 once its "}" has ended its scan.
    int data_state_ = 0;
    std::vector<bool> closed_;  // by leaf: its scan ended by a "}" since the last VENDOR line
    std::vector<uint32_t> closed_list_;
};

// The descriptions of the tree's assignments from one reading of an
// adapter file. Memory that runs out ends the reading as the end of the
// file would.
void read_modes(FILE *f, const std::string &path, const AssignmentTree &tree, std::vector<Description> &described) {
    try {
        described.assign(tree.leaves(), Description{});
        ModeReading reading(tree, path, described);
        char buffer[line_size];
        while (char *line = next_config_line(f, buffer)) reading.take(classify(line));
    } catch (const std::bad_alloc &) {
    }
}

int print_description(FILE *out, const Description &d) {
    fwrite(d.text.data(), 1, d.text.size(), out);
    return d.printed ? 0 : 2;
}

// "vendor/model", which names an adapter file below the database.
std::string card_name(const char *vendor, const char *model) { return std::string(vendor) + "/" + model; }

}  // namespace

// An adapter file of the section: the assignments expected of it until it
// is read, then what its reading found for them.
struct AdapterFiles::Reading {
    int verbose = 0;
    AssignmentTree tree;
    std::vector<Description> described;
};

struct AdapterFiles::Entry {
    std::vector<size_t> expected;  // where their identifiers start in Files::idents
    std::unique_ptr<Reading> reading;
    int open_error = 0;
};

struct AdapterFiles::Files {
    std::unordered_map<std::string, Entry> by_name;
    std::string idents;  // the expected assignments' identifiers, each ended by a NUL
};

namespace {
AdapterFiles *live_files = nullptr;

// Reads the file for the assignments expected of it and ident, unless it
// was read or cannot be opened; false with its error when it cannot be.
bool read_expected(AdapterFiles::Files &files, AdapterFiles::Entry &file, const std::string &path,
                   const char *const ident[header_count]) {
    if (file.open_error) return false;
    if (file.reading) return true;
    File f = open_config(path.c_str(), &file.open_error);
    if (!f) {
        file.expected = {};
        return false;
    }
    auto reading = std::make_unique<AdapterFiles::Reading>();
    reading->verbose = verbose;
    for (size_t at : file.expected) {
        const char *e[header_count];
        for (int i = 0; i < header_count; ++i) {
            e[i] = files.idents.c_str() + at;
            at += strlen(e[i]) + 1;
        }
        reading->tree.add(e);
    }
    reading->tree.add(ident);
    file.expected = {};
    read_modes(f.get(), path, reading->tree, reading->described);
    file.reading = std::move(reading);
    return true;
}

}  // namespace

AdapterFiles::AdapterFiles() : files_(new Files), outer_(live_files) { live_files = this; }

AdapterFiles::~AdapterFiles() { live_files = outer_; }

void AdapterFiles::expect(const char *vendor, const char *model, const char *klass, const char *mode) {
    Entry &file = files_->by_name[card_name(vendor, model)];
    if (file.reading || file.open_error) return;
    file.expected.push_back(files_->idents.size());
    for (const char *id : {vendor, model, klass, mode}) files_->idents.append(id, strlen(id) + 1);
}

int displayOneCard(FILE *out, const char *vendor, const char *model, const char *klass, const char *mode) {
    const char *const ident[header_count] = {vendor, model, klass, mode};
    // Memory that runs out for a description ends that description (as one
    // that printed nothing), not the run.
    ExhaustionThrows exhaustion_throws;
    try {
        const std::string name = card_name(vendor, model);
        const std::string path = std::string(pixdexDir) + "/" + name + ".pxd";
        if (live_files) {
            AdapterFiles::Files &files = *live_files->files_;
            auto entry = files.by_name.find(name);
            if (entry != files.by_name.end()) {
                AdapterFiles::Entry &file = entry->second;
                if (file.open_error) {
                    debug_print("cannot open: %s: %s", path.c_str(), strerror(file.open_error));
                    return file.open_error;
                }
                if (!read_expected(files, file, path, ident)) return file.open_error;
                const AdapterFiles::Reading &reading = *file.reading;
                std::optional<uint32_t> leaf = reading.tree.find(ident);
                if (reading.verbose == verbose && leaf)
                    return *leaf < reading.described.size() ? print_description(out, reading.described[*leaf]) : 2;
            }
        }
        // Not expected: a reading of its own.
        int err = 0;
        File f = open_config(path.c_str(), &err);
        if (!f) return err;
        AssignmentTree tree;
        tree.add(ident);
        std::vector<Description> described;
        read_modes(f.get(), path, tree, described);
        return described.empty() ? 2 : print_description(out, described[0]);
    } catch (const std::bad_alloc &) {
        return 2;
    }
}

namespace {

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

namespace {

// The assignment list, read whole before the first description so that
// every assignment of an adapter file is known when the file is read:
// consecutive lines of one adapter and mode as a group, its four
// identifiers and then its devices in text, each ended by a NUL.
struct CardGroups {
    struct Group {
        size_t at;  // of its identifiers in text
        size_t devices;
    };
    std::string text;
    std::vector<Group> groups;
};

CardGroups card_groups(FILE *f) {
    CardGroups list;
    const char *last[header_count] = {};
    size_t last_at = 0;
    char buffer[line_size];
    while (char *line = next_config_line(f, buffer)) {
        char *device;
        char *ident[header_count];
        if (!split_card_assignment(line, &device, ident)) continue;
        bool same = !list.groups.empty();
        for (int i = 0; i < header_count && same; ++i) same = strcmp(ident[i], last[i]) == 0;
        if (!same) {
            last_at = list.text.size();
            list.groups.push_back({last_at, 0});
            for (const char *id : ident) list.text.append(id, strlen(id) + 1);
        }
        list.text.append(device, strlen(device) + 1);
        ++list.groups.back().devices;
        // The identifiers kept, where the text may have moved.
        const char *p = list.text.c_str() + last_at;
        for (const char *&id : last) {
            id = p;
            p += strlen(p) + 1;
        }
    }
    return list;
}

}  // namespace

void displayCard(FILE *out) {
    std::string path = std::string(pixdexDir) + "/pixcards";
    File f = open_config(path.c_str());
    if (!f) return;
    const CardGroups list = card_groups(f.get());
    f.reset();
    // The identifiers of a group, and after them its devices.
    auto fields = [&list](const CardGroups::Group &group, const char *(&ident)[header_count]) {
        const char *p = list.text.c_str() + group.at;
        for (const char *&id : ident) {
            id = p;
            p += strlen(p) + 1;
        }
        return p;
    };
    AdapterFiles files;
    for (const CardGroups::Group &group : list.groups) {
        const char *ident[header_count];
        fields(group, ident);
        files.expect(ident[0], ident[1], ident[2], ident[3]);
    }
    if (verbose || !list.groups.empty()) fputs(card_title, out);
    if (verbose) fprintf(out, "\tFile:     %s\n\n", path.c_str());
    for (size_t g = 0; g < list.groups.size(); ++g) {
        const char *ident[header_count];
        const char *device = fields(list.groups[g], ident);
        fputs(g ? "\n\t" : "\t", out);
        NameList names;
        for (size_t d = 0; d < list.groups[g].devices; ++d, device += strlen(device) + 1) names.add(out, device);
        fputs("\n", out);
        if (displayOneCard(out, ident[0], ident[1], ident[2], ident[3]) == 0) continue;
        if (verbose) fprintf(out, "\t    File:      %s/%s/%s.pxd\n", pixdexDir, ident[0], ident[1]);
        fprintf(out, "\t    Info:      %s %s %s %s\n", ident[0], ident[1], ident[2], ident[3]);
    }
    if (verbose || !list.groups.empty()) fputs("\n", out);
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
            fputs(row_text("\t", 14, row->label, value).c_str(), out);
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
