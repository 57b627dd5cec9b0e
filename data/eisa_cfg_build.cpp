// SPDX-License-Identifier: GPL-2.0-or-later
#include "data/eisa_cfg_build.h"

#include <cstdio>
#include <vector>

namespace {

// The loader reads lines of at most 255 characters.
constexpr size_t max_line = 255;

struct Product {
    // Between 0 and 0xFFFF, since product_id() takes exactly four digits.
    unsigned id;
    std::string name;
};

struct Vendor {
    std::string key;
    std::string name;
    std::vector<Product> products;
    bool listed = false;  // placed by the registry
};

// The result is a view into s, so it lives no longer than that text; a blank line gives an empty
// view.
std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Calls f with a line number counted from 1 and the line without its newline, until f returns
// false. Empty lines are passed on and counted, which keeps the numbers in fault messages right; a
// final newline adds no extra line. "a\n\nb" gives a, an empty line and b.
template <typename F>
void each_line(std::string_view text, F f) {
    unsigned long number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!f(++number, line)) return;
    }
}

// The characters a compressed ID's letter codes give: @ (code 0), A-Z and [\]^_.
bool is_vendor_key(std::string_view key) {
    if (key.size() != 3) return false;
    for (char c : key)
        if (c < '@' || c > '_') return false;
    return true;
}

// A name cut to fit the loader's line, never inside a UTF-8 sequence.
std::string fitted(std::string_view name, size_t room) {
    if (name.size() <= room) return std::string(name);
    // name[cut] is the first byte to be dropped. While it is a continuation byte, the cut moves
    // back to the start of its character: with room 4, the bytes 61 62 63 C3 A9 are cut to 3,
    // giving "abc".
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(trim(name.substr(0, cut)));
}

// Exactly four digits, in either case: "0a1F" gives 2591, while "A1F" gives nothing.
std::optional<unsigned> product_id(std::string_view digits) {
    if (digits.size() != 4) return std::nullopt;
    unsigned id = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        id = id * 16 + d;
    }
    return id;
}

std::string fault(unsigned long line, const std::string &what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

EisaCfgBuild build_eisa_cfg(std::optional<std::string_view> registry, std::string_view table) {
    EisaCfgBuild build;
    std::vector<Vendor> table_vendors;
    // The table is read completely before any text is made, so a fault leaves the text empty.
    // Returning false stops at the first fault, whose message is then in build.error.
    each_line(table, [&](unsigned long number, std::string_view raw) {
        std::string_view line = trim(raw);
        if (line.empty() || line[0] == '#') return true;
        if (line[0] == '+') {
            // A product belongs to the nearest vendor line above it, so one must exist already.
            if (table_vendors.empty()) {
                build.error = fault(number, "product without vendor");
                return false;
            }
            std::string_view rest = trim(line.substr(1));
            size_t blank = rest.find_first_of(" \t");
            std::optional<unsigned> id = product_id(rest.substr(0, blank));
            // Without a blank the whole rest was taken as the ID, and the empty name is refused
            // below.
            std::string_view name = blank == std::string_view::npos ? std::string_view() : trim(rest.substr(blank));
            if (!id || name.empty()) {
                build.error = fault(number, "expected \"+XXXX name\" with four hexadecimal digits");
                return false;
            }
            std::vector<Product> &products = table_vendors.back().products;
            // Checked within this vendor only; other vendors may use the same number.
            for (const Product &p : products) {
                if (p.id == *id) {
                    build.error = fault(number, "product listed twice");
                    return false;
                }
            }
            // The six characters are "+", four digits and a blank, which leaves 249 for the name.
            // A longer product name is a fault, whereas a vendor name is cut.
            if (name.size() > max_line - 6) {
                build.error = fault(number, "name too long");
                return false;
            }
            products.push_back({*id, std::string(name)});
            return true;
        }
        size_t blank = line.find_first_of(" \t");
        std::string_view key = line.substr(0, blank);
        std::string_view name = blank == std::string_view::npos ? std::string_view() : trim(line.substr(blank));
        if (!is_vendor_key(key) || name.empty()) {
            build.error = fault(number, "expected a vendor line \"KEY name\" with a three-letter key");
            return false;
        }
        for (const Vendor &v : table_vendors) {
            if (v.key == key) {
                build.error = fault(number, "vendor listed twice");
                return false;
            }
        }
        // Three letters of key and a blank take four characters, so 251 remain for the name.
        table_vendors.push_back({std::string(key), fitted(name, max_line - 4), {}, false});
        return true;
    });
    if (!build.error.empty()) return build;

    auto products_of = [](const Vendor &v) {
        std::string text;
        for (const Product &p : v.products) {
            // Holds "+", four digits, a blank and the NUL, seven bytes in all. The output has
            // capital digits even where the table used small ones.
            char id[8];
            snprintf(id, sizeof id, "+%04X ", p.id);
            text += id + p.name + "\n";
        }
        return text;
    };

    build.text = "# eisa.cfg: the vendors and products of EISA and Plug-and-Play device IDs.\n";
    // Tests whether a registry was given, not whether it holds anything; an empty one still gets
    // the first wording.
    build.text += registry ? "# Generated when tavo is built, from the vendor registry and the project's\n"
                             "# table of device IDs; changes belong in those.\n"
                           : "# Generated when tavo is built, from the project's table of device IDs\n"
                             "# alone: no vendor registry was found.\n";
    if (registry) {
        // Holds accepted keys only, so a line rejected for its missing name does not block a later
        // good line with the same key.
        std::vector<std::string> seen;
        each_line(*registry, [&](unsigned long, std::string_view raw) {
            std::string_view line = trim(raw);
            if (line.empty() || line[0] == '#') return true;
            size_t blank = line.find_first_of(" \t");
            std::string_view key = line.substr(0, blank);
            std::string_view name = blank == std::string_view::npos ? std::string_view() : trim(line.substr(blank));
            bool repeated = false;
            for (const std::string &s : seen) repeated = repeated || s == key;
            // Only these three characters can come out of a compressed ID; a
            // repeated key could never be found.
            if (!is_vendor_key(key) || name.empty() || repeated) {
                // Unlike a fault in the table, a bad registry line is counted and skipped, and the
                // build goes on.
                ++build.passed_over;
                return true;
            }
            seen.emplace_back(key);
            // The registry's name wins over the table's for the same key; the table then adds only
            // its products.
            build.text += std::string(key) + " " + fitted(name, max_line - 4) + "\n";
            ++build.vendors;
            for (Vendor &v : table_vendors) {
                if (v.key != key) continue;
                // Keeps the closing loop from writing this vendor a second time.
                v.listed = true;
                build.text += products_of(v);
                build.products += v.products.size();
            }
            return true;
        });
    }
    // Without a registry no vendor is marked, so the whole table is written here in its own order.
    for (const Vendor &v : table_vendors) {
        if (v.listed) continue;
        build.text += v.key + " " + v.name + "\n" + products_of(v);
        ++build.vendors;
        build.products += v.products.size();
    }
    return build;
}
