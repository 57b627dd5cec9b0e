// SPDX-License-Identifier: GPL-2.0-or-later
// The console report's mouse and sound half: the mice of the input-event
// files (terminals grouped by mouse type, each type described from the
// device list), and the sound driver's status text.
#include <cstdlib>
#include <cstring>
#include <deque>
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

constexpr char ttysName[] = "/usr/lib/event/ttys";
constexpr char devicesName[] = "/usr/lib/event/devices";
constexpr char sndstatName[] = "/dev/sndstat";
constexpr char mouse_title[] = "    Mouse configuration\n";
constexpr char sound_title[] = "    Sound configuration";

}  // namespace

// ---- Mice

namespace {

struct FreeChars {
    void operator()(char *p) const { free(p); }
};

// The logical-line buffer of readCfgLine, kept for the whole run. It grows
// with malloc: running out of memory ends a reading, not the run.
struct LineBuffer {
    std::unique_ptr<char, FreeChars> data;
    size_t capacity = 0;
};
LineBuffer cfg_line;

// The mouse description list, read once for the whole run: its logical lines
// in file order, and for every first word the lines that begin with it, so a
// search for a type looks only at lines that can describe it. The answer for
// each type is the first line that describes it, as a search from the start
// of the file finds it; a line with no white space after its first word
// describes none and is not kept, so for a type of one word the first line
// of its word is the answer. A list too large for the memory set aside, or
// whose reading ran out of memory, is searched from its start every time
// instead.
struct DescriptionIndex {
    std::deque<std::string> lines;  // a deque never moves them
    std::unordered_map<std::string_view, std::vector<size_t>> by_first_word;
};
struct DescriptionList {
    bool read = false;
    int open_error = 0;  // the open failed: said again at every search
    std::unique_ptr<DescriptionIndex> index;  // none: searched from its start
};
DescriptionList description_list;
constexpr size_t description_budget = 1u << 20;

// The description line found last, so that consecutive groups of one type
// need no search; when a search from the start found it, it lies in the
// logical-line buffer.
const char *mouse_cache = nullptr;
bool cache_in_line_buffer = false;

// Text up to the first white space.
std::string_view first_word(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && !is_white(text[n])) ++n;
    return text.substr(0, n);
}

// The run's handler ends it when memory runs out. While one of these lives,
// running out throws instead.
class ExhaustionThrows {
public:
    ExhaustionThrows() : saved_(std::set_new_handler(nullptr)) {}
    ~ExhaustionThrows() { std::set_new_handler(saved_); }
    ExhaustionThrows(const ExhaustionThrows &) = delete;
    ExhaustionThrows &operator=(const ExhaustionThrows &) = delete;

private:
    std::new_handler saved_;
};

void read_description_list(DescriptionList &list) {
    list.read = true;
    File f = open_config(devicesName, &list.open_error);
    if (!f) return;
    // Memory that runs out while the index is built ends the index, not the
    // run, as it ends a search.
    try {
        ExhaustionThrows exhaustion_throws;
        auto index = std::make_unique<DescriptionIndex>();
        size_t spent = 0;
        while (const char *line = readCfgLine(f.get())) {
            const size_t length = strlen(line);
            spent += sizeof(std::string) + length + 4 * sizeof(size_t);
            if (spent > description_budget) return;
            if (first_word({line, length}).size() == length) continue;
            const std::string &kept = index->lines.emplace_back(line, length);
            index->by_first_word[first_word(kept)].push_back(index->lines.size() - 1);
        }
        // A reading ended early (the line buffer could not grow, or the file
        // could not be read) leaves no index.
        if (feof(f.get())) list.index = std::move(index);
    } catch (const std::bad_alloc &) {
    }
}

// A search from the start of the list, line by line, each becoming the line
// found last.
template <typename Describes>
const char *search_from_start(Describes describes) {
    File f = open_config(devicesName);
    if (!f) return nullptr;
    while (const char *line = readCfgLine(f.get())) {
        mouse_cache = line;
        cache_in_line_buffer = true;
        if (describes(line)) return line;
    }
    mouse_cache = nullptr;
    return nullptr;
}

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
            if (cache_in_line_buffer) mouse_cache = nullptr;  // it pointed into the old buffer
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
    DescriptionList &list = description_list;
    if (!list.read) {
        read_description_list(list);
        if (list.open_error) return nullptr;
    } else if (list.open_error) {
        debug_print("cannot open: %s: %s", devicesName, strerror(list.open_error));
        return nullptr;
    }
    if (!list.index) return search_from_start(describes);
    const DescriptionIndex &index = *list.index;
    mouse_cache = nullptr;
    cache_in_line_buffer = false;
    // A line that begins with the type and white space begins with the
    // type's first word and white space.
    auto candidates = index.by_first_word.find(first_word(type));
    if (candidates == index.by_first_word.end()) return nullptr;
    for (size_t i : candidates->second) {
        if (describes(index.lines[i].c_str())) {
            mouse_cache = index.lines[i].c_str();
            break;
        }
    }
    return mouse_cache;
}

void reset_mouse_cache() {
    mouse_cache = nullptr;
    cache_in_line_buffer = false;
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
