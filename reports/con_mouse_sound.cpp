// SPDX-License-Identifier: GPL-2.0-or-later
// The console report's mouse and sound half: the mice of the input-event
// files (terminals grouped by mouse type, each type described from the
// device list), and the sound driver's status text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/output.h"
#include "common/settings.h"
#include "reports/con.h"
#include "reports/con_text.h"

namespace console {

namespace {

constexpr char ttysName[] = "/usr/lib/event/ttys";
constexpr char devicesName[] = "/usr/lib/event/devices";
constexpr char sndstatName[] = "/dev/sndstat";
constexpr char mouse_title[] = "    Mouse configuration\n";
constexpr char sound_title[] = "    Sound configuration";

}  // namespace

// ---- Mice

namespace {

// The logical-line buffer of readCfgLine, kept for the whole run. Its
// capacity grows by 1024 bytes at a time, and that decides where a physical
// line too long for it is cut; the memory behind it grows by doubling, so
// that a long logical line costs time in proportion to its length.
struct LineBuffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;   // what a reading may fill
    size_t allocated = 0;  // what data holds
};
LineBuffer cfg_line;

// Grows the capacity by 1024 bytes, keeping the first length bytes; false
// when the memory cannot be had, which ends the reading and never the run.
bool grow_line_buffer(size_t length) {
    const size_t capacity = cfg_line.capacity + 1024;
    if (capacity > cfg_line.allocated) {
        ExhaustionThrows exhaustion_throws;
        size_t allocated = std::max(capacity, cfg_line.allocated * 2);
        char *grown = new (std::nothrow) char[allocated];
        if (!grown && allocated > capacity) grown = new (std::nothrow) char[allocated = capacity];
        if (!grown) return false;
        if (length) memcpy(grown, cfg_line.data.get(), length);
        cfg_line.data.reset(grown);
        cfg_line.allocated = allocated;
    }
    cfg_line.capacity = capacity;
    return true;
}

// The types looked for, as a tree of their characters: one walk along a
// line finds every type the line describes (the line begins with the type,
// and white space follows it), in steps no more than the longest type has
// characters, however many types there are.
class TypeTree {
public:
    void add(std::string_view type, size_t number) {
        uint32_t node = 0;
        for (char c : type) {
            auto [edge, fresh] = edges_.try_emplace(key(node, c), static_cast<uint32_t>(numbers_.size()));
            if (fresh) numbers_.push_back(none);
            node = edge->second;
        }
        numbers_[node] = number;
    }

    // Calls found(number) for every type the line describes, shortest first.
    template <typename Found>
    void described_by(const char *line, Found found) const {
        uint32_t node = 0;
        for (const char *p = line;; ++p) {
            if (numbers_[node] != none && is_white(*p)) found(numbers_[node]);
            if (!*p) return;
            auto edge = edges_.find(key(node, *p));
            if (edge == edges_.end()) return;
            node = edge->second;
        }
    }

private:
    static constexpr size_t none = SIZE_MAX;
    static uint64_t key(uint32_t node, char c) { return uint64_t{node} << 8 | static_cast<unsigned char>(c); }
    std::vector<size_t> numbers_{none};  // by node: the number of the type that ends there
    std::unordered_map<uint64_t, uint32_t> edges_;
};

// The mouse description list, read once for every type the section asks
// for (the types it expects are known before its first search) and kept
// only as the first line that describes each type, which is the line a
// search from the start of the list finds. A type no reading looked for
// yet is looked for by a reading of its own.
struct DescriptionList {
    std::vector<std::string> expected;  // to be looked for at the next reading
    // Every type looked for, with its first line, or none.
    std::unordered_map<std::string, const char *> found;
    std::deque<std::string> kept;  // the lines found; a deque never moves them
    int open_error = 0;            // the open failed: said again at every search
};
DescriptionList description_list;

// One reading of the list for the expected types and type. Memory that
// runs out ends it as the end of the list would: the types it has not found
// by then have no line.
void read_descriptions(DescriptionList &list, const char *type) {
    ExhaustionThrows exhaustion_throws;
    try {
        std::vector<std::string> types = std::move(list.expected);
        list.expected.clear();
        types.emplace_back(type);
        TypeTree tree;
        std::vector<const char **> lines;
        for (const std::string &t : types) {
            auto [entry, fresh] = list.found.try_emplace(t, nullptr);
            if (!fresh) continue;
            tree.add(entry->first, lines.size());
            lines.push_back(&entry->second);
        }
        File f = open_config(devicesName, &list.open_error);
        if (!f) return;
        for (size_t left = lines.size(); left > 0;) {
            const char *line = readCfgLine(f.get());
            if (!line) break;
            const char *copy = nullptr;
            tree.described_by(line, [&](size_t n) {
                if (*lines[n]) return;
                if (!copy) copy = list.kept.emplace_back(line).c_str();
                *lines[n] = copy;
                --left;
            });
        }
    } catch (const std::bad_alloc &) {
    }
}

// The description line found last, so that consecutive groups whose types
// it describes need no search.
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
        if (cfg_line.capacity - length < 200 && !grow_line_buffer(length)) return nullptr;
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

void expect_mouse_types(const std::vector<std::string> &types) {
    DescriptionList &list = description_list;
    std::unordered_set<std::string> seen(list.expected.begin(), list.expected.end());
    for (const std::string &type : types)
        if (!type.empty() && !list.found.count(type) && seen.insert(type).second) list.expected.push_back(type);
}

const char *getMouseInfo(const char *type) {
    if (!type || !*type) return nullptr;
    const size_t n = strlen(type);
    if (mouse_cache && strncmp(mouse_cache, type, n) == 0 && is_white(mouse_cache[n])) return mouse_cache;
    DescriptionList &list = description_list;
    if (list.open_error) {
        debug_print("cannot open: %s: %s", devicesName, strerror(list.open_error));
        return nullptr;
    }
    auto found = list.found.find(type);
    if (found == list.found.end()) {
        read_descriptions(list, type);
        if (list.open_error) return nullptr;
        found = list.found.find(type);
    }
    mouse_cache = found == list.found.end() ? nullptr : found->second;
    return mouse_cache;
}

void reset_mouse_cache() {
    mouse_cache = nullptr;
    description_list = DescriptionList{};
}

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

namespace {

// Consecutive assignment lines of one mouse type.
struct MouseGroup {
    std::string type;
    std::vector<std::string> terminals;
};

// The assignment list, read whole before the first description so that
// every type it names is known to the first search.
std::vector<MouseGroup> mouse_groups(FILE *f) {
    std::vector<MouseGroup> groups;
    char buffer[line_size];
    while (fgets(buffer, line_size, f)) {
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
        if (groups.empty() || groups.back().type != type) groups.push_back({type, {}});
        groups.back().terminals.emplace_back(terminal);
    }
    return groups;
}

}  // namespace

void displayMouse(FILE *out) {
    File f = open_config(ttysName);
    if (!f) return;
    const std::vector<MouseGroup> groups = mouse_groups(f.get());
    f.reset();
    std::vector<std::string> types;
    for (const MouseGroup &group : groups) types.push_back(group.type);
    expect_mouse_types(types);
    if (verbose || !groups.empty()) fputs(mouse_title, out);
    if (verbose) fprintf(out, "\tFiles:\t%s\n\t\t%s\n", ttysName, devicesName);
    for (const MouseGroup &group : groups) {
        // Every group begins with a blank line.
        fputs("\n\t", out);
        NameList names;
        for (const std::string &terminal : group.terminals) names.add(out, terminal);
        displayOneMouse(out, group.type.c_str());
    }
    if (verbose || !groups.empty()) fputs("\n", out);
}

// ---- Sound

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
