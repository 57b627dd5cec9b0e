// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/configuration.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>

#include "platform/linux/kernel.h"
#include "platform/linux/kernel_text.h"

namespace platform {
namespace {

// The DMI attributes in their order: system, board, chassis, BIOS; within
// each vendor, name, version, serial, UUID, asset tag, type, date, release.
constexpr const char *dmi_attributes[] = {
    "sys_vendor",     "product_name",  "product_version", "product_serial",    "product_uuid",
    "board_vendor",   "board_name",    "board_version",   "board_serial",      "board_asset_tag",
    "chassis_vendor", "chassis_version", "chassis_serial", "chassis_asset_tag", "chassis_type",
    "bios_vendor",    "bios_version",  "bios_date",       "bios_release",
};

// The kernel image's ranges inside System RAM.
constexpr std::string_view kernel_image_owners[] = {"Kernel code", "Kernel rodata", "Kernel data", "Kernel bss"};

// The width of the type column, "mem" and two blanks.
constexpr int type_width = 5;

// The column is at least one blank wider than the type, so a longer type still stands apart from
// what follows: "io" fills up to 5 characters, while a six-letter type would take 7.
std::string type_column(std::string_view type) {
    std::string column(type);
    column.resize(std::max<size_t>(column.size() + 1, type_width), ' ');
    return column;
}

// Only widens: a text already at or past the width comes back whole, so callers add their own gap
// to the width they pass.
std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// uname's names, as the kernel also shows them under /proc/sys/kernel
// (there for the test roots to move); uname(2) where a file is missing.
struct UnameNames {
    // uname_names fills this by position, so the order of these members and of its return list
    // must stay the same.
    std::string sysname, nodename, release, version, machine;
};

UnameNames uname_names() {
    struct utsname u {};
    // A failed uname(2) matters only for names whose file cannot be read either; those come out as
    // empty strings and their lines are still printed.
    const bool have_uname = ::uname(&u) == 0;
    auto name = [&](const char *file, const char *fallback) {
        KernelText text = read_kernel_text(linux_roots().proc + "/sys/kernel/" + file);
        // A file that can be read wins even when it is empty. printable is applied on both paths,
        // because the text goes straight into a line-based listing.
        if (text.ok()) return printable(trimmed(text.text));
        return have_uname ? printable(fallback) : std::string();
    };
    return {name("ostype", u.sysname), name("hostname", u.nodename), name("osrelease", u.release),
            name("version", u.version), name("arch", u.machine)};
}

std::optional<std::string> pretty_name() {
    // The first file that can be read decides. If it holds no PRETTY_NAME the result is nullopt,
    // and the second path is not tried.
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        KernelText text = read_kernel_text(linux_roots().files + path);
        if (text.ok()) return os_release_pretty_name(text.text);
    }
    return std::nullopt;
}

void add_dmi_lines(std::string &out) {
    const std::string dir = linux_roots().sys + "/class/dmi/id";
    struct stat st;
    // Only a directory that does not exist means a machine without DMI. After another stat error
    // the attributes are still tried, and each one reports its own reason.
    if (::stat(dir.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        out += "dmi=none\n";
        return;
    }
    for (const char *attribute : dmi_attributes) {
        KernelText text = read_kernel_text(dir + "/" + attribute);
        // An empty value means no line at all. That is the outcome for an attribute the firmware
        // lacks (ENOENT) and for one that reads as blank, while a refused or failed read leaves a
        // visible mark in the listing.
        std::string value;
        if (text.ok()) {
            value = printable(trimmed(text.text));
        } else if (text.error == EACCES || text.error == EPERM) {
            value = "(needs root)";
        } else if (text.error != ENOENT) {
            value = std::string("(unreadable: ") + strerror(text.error) + ")";
        }
        if (!value.empty()) out += std::string(attribute) + "=" + value + "\n";
    }
}

struct NumberedLine {
    uint64_t number;
    std::string text;
};

// The lines of one type, their numbers in a column as wide as the widest.
void add_numbered_lines(std::string &out, std::string_view type, const std::vector<NumberedLine> &lines) {
    // Two passes, since the column's width is known only after all the numbers are seen. With 4
    // and 10 the widest has 2 digits, so each number is padded to 4 characters.
    size_t width = 0;
    for (const NumberedLine &line : lines) width = std::max(width, std::to_string(line.number).size());
    for (const NumberedLine &line : lines)
        out += type_column(type) + padded(std::to_string(line.number), width + 2) + line.text + "\n";
}

// "irq  N  ACTIONS [CHIP HWIRQ-TYPE]" for each interrupt with actions.
void add_interrupt_lines(std::string &out) {
    const std::string dir = linux_roots().sys + "/kernel/irq";
    DirectoryNames names = directory_names(dir);
    if (names.error) {
        // A listing that fails becomes a line with "-" in place of the number. It names the usual
        // path, not the one below a moved root.
        out += type_column("irq") + "- /sys/kernel/irq: " + strerror(names.error) + "\n";
        return;
    }
    std::vector<NumberedLine> lines;
    for (const std::string &name : names.names) {
        // Entries whose names are not plain numbers are no interrupts; a negative number is
        // refused before the cast to unsigned below.
        std::optional<int64_t> number = parse_decimal(name);
        if (!number || *number < 0) continue;
        const std::string base = dir + "/" + name + "/";
        KernelText actions = read_kernel_text(base + "actions");
        std::string_view action_text = actions.ok() ? trimmed(actions.text) : std::string_view{};
        // Interrupts nobody handles are left out here, before their other three files are read.
        if (action_text.empty()) continue;
        std::string text = printable(action_text);
        KernelText chip = read_kernel_text(base + "chip_name"), hwirq = read_kernel_text(base + "hwirq"),
                   type = read_kernel_text(base + "type");
        std::string_view chip_text = chip.ok() ? trimmed(chip.text) : std::string_view{};
        std::string_view hwirq_text = hwirq.ok() ? trimmed(hwirq.text) : std::string_view{};
        std::string_view type_text = type.ok() ? trimmed(type.text) : std::string_view{};
        // The bracket is built from the inside out, with a separator only between parts that
        // exist. Hwirq "1", type "edge" and chip "IO-APIC" give "1-edge", then "IO-APIC 1-edge"; a
        // chip alone gives "IO-APIC" and no trailing blank.
        std::string line = std::string(hwirq_text);
        if (!type_text.empty()) line += (line.empty() ? "" : "-") + std::string(type_text);
        if (!chip_text.empty()) line = std::string(chip_text) + (line.empty() ? "" : " ") + line;
        if (!line.empty()) text += " [" + printable(line) + "]";
        lines.push_back({static_cast<uint64_t>(*number), std::move(text)});
    }
    // The directory gives its names in no numeric order, so the lines are sorted by value, which
    // puts 9 before 10.
    std::sort(lines.begin(), lines.end(), [](const NumberedLine &a, const NumberedLine &b) { return a.number < b.number; });
    add_numbered_lines(out, "irq", lines);
}

// "dma  N  OWNER" for each line of /proc/dma (" 4: cascade").
void add_dma_lines(std::string &out) {
    KernelText text = read_kernel_text(linux_roots().proc + "/dma");
    if (!text.ok()) {
        out += type_column("dma") + "- /proc/dma: " + strerror(text.error) + "\n";
        return;
    }
    std::vector<NumberedLine> lines;
    std::string_view rest = text.text;
    while (!rest.empty()) {
        // take_line also removes the line from rest, which is what ends this loop, so it has to
        // run before any continue.
        std::string_view line = take_line(rest);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::optional<int64_t> channel = parse_decimal(line.substr(0, colon));
        if (!channel || *channel < 0) continue;
        // The text is copied into the line here, because the views point into the file's text.
        // Lines keep the order of the file and are not sorted.
        lines.push_back({static_cast<uint64_t>(*channel), printable(trimmed(line.substr(colon + 1)))});
    }
    add_numbered_lines(out, "dma", lines);
}

void add_range_file(std::string &out, std::string_view type, const char *file) {
    // The file argument starts with a slash and is used twice: below the configured root for
    // reading, and after "/proc" for the name shown to the user.
    KernelText text = read_kernel_text(linux_roots().proc + file, listing_limit);
    if (!text.ok()) {
        out += type_column(type) + "- /proc" + file + ": " + strerror(text.error) + "\n";
        return;
    }
    out += resource_range_lines(type, std::string("/proc") + file, parse_resource_ranges(text.text));
}

}  // namespace

std::optional<std::string> os_release_pretty_name(std::string_view text) {
    constexpr std::string_view key = "PRETTY_NAME=";
    while (!text.empty()) {
        // The first line that starts with the key settles the result, even when its value is empty
        // and nullopt is returned.
        std::string_view line = take_line(text);
        if (!line.starts_with(key)) continue;
        std::string_view value = trimmed(line.substr(key.size()));
        std::string name;
        if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
            const char quote = value[0];
            // Reading stops at the matching quote and drops what follows it; without a closing
            // quote the rest of the line is taken. Only double quotes know escapes, so "A \"B\""
            // gives A "B", while a backslash within single quotes stays.
            for (size_t i = 1; i < value.size() && value[i] != quote; ++i) {
                // Inside double quotes a backslash takes the next character as it is.
                if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
                name += value[i];
            }
        } else {
            name = value;
        }
        if (name.empty()) return std::nullopt;
        return printable(name);
    }
    return std::nullopt;
}

std::vector<ResourceRange> parse_resource_ranges(std::string_view text) {
    std::vector<ResourceRange> ranges;
    // Below a kernel image range, whatever nests in it goes with it.
    constexpr size_t keeping = SIZE_MAX;
    // Holds the depth of the kernel image range last dropped, or keeping when nothing is being
    // dropped. It carries over from line to line, so the lines must be handled in file order.
    size_t dropping_below = keeping;
    while (!text.empty()) {
        std::string_view line = take_line(text);
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string_view::npos) continue;
        std::string_view rest = line.substr(indent);
        // The first " : " splits the line, so an owner may itself contain that text.
        const size_t separator = rest.find(" : ");
        if (separator == std::string_view::npos) continue;
        // Hexadecimal digits on both sides of one dash, nothing else: the
        // range is shown as written.
        std::string_view range = rest.substr(0, separator);
        const size_t dash = range.find('-');
        if (dash == std::string_view::npos || range.find_first_not_of("0123456789abcdefABCDEF", dash + 1) != std::string_view::npos ||
            range.find_first_not_of("0123456789abcdefABCDEF") != dash)
            continue;
        // The test above lets an empty side such as "-ff" through; a line is kept only if both
        // halves also give a number here.
        std::optional<uint64_t> start = parse_hex(range.substr(0, dash)), last = parse_hex(range.substr(dash + 1));
        if (!start || !last) continue;
        // The kernel indents by two blanks a level, so four blanks are depth 2.
        const size_t depth = indent / 2;
        // With "Kernel code" dropped at depth 1, a following line at depth 2 goes too. The next
        // valid line at depth 1 or 0 ends the dropping, and is then checked as an owner in its own
        // right.
        if (dropping_below != keeping && depth > dropping_below) continue;
        dropping_below = keeping;
        std::string_view owner = rest.substr(separator + 3);
        // The owner must match in full: "Kernel data" is dropped, but a longer name that merely
        // begins so is kept.
        if (std::find(std::begin(kernel_image_owners), std::end(kernel_image_owners), owner) !=
            std::end(kernel_image_owners)) {
            dropping_below = depth;
            continue;
        }
        ranges.push_back({depth, std::string(range), *start, *last, printable(owner)});
    }
    return ranges;
}

std::string resource_range_lines(std::string_view type, std::string_view file, const std::vector<ResourceRange> &ranges) {
    // The test for an empty list is needed because all_of is true for no elements; a file without
    // ranges gives no lines instead of the message about hidden ones.
    if (!ranges.empty() &&
        std::all_of(ranges.begin(), ranges.end(), [](const ResourceRange &r) { return r.start == 0 && r.end == 0; }))
        return type_column(type) + "- ranges hidden: " + std::string(file) + " shows them to root only\n";
    // Nesting deeper than any machine's would make the column as wide as
    // the file is long.
    constexpr size_t max_depth = 16;
    size_t width = 0;
    // The depth is capped in the same way here and where the lines are written, or the owners
    // would not line up. A range of 9 characters at depth 1 needs 2 + 9 = 11, and two blanks are
    // added when it is padded.
    for (const ResourceRange &r : ranges) width = std::max(width, 2 * std::min(r.depth, max_depth) + r.range.size());
    std::string out;
    for (const ResourceRange &r : ranges)
        out += type_column(type) + padded(std::string(2 * std::min(r.depth, max_depth), ' ') + r.range, width + 2) +
               r.owner + "\n";
    return out;
}

std::string system_configuration() {
    const UnameNames names = uname_names();
    std::string out = "sysname=" + names.sysname + "\nnodename=" + names.nodename + "\nrelease=" + names.release +
                      "\nversion=" + names.version + "\nmachine=" + names.machine + "\n";
    // This line is left out when no name is found, unlike the uname lines above, which are printed
    // even when empty.
    if (std::optional<std::string> pretty = pretty_name()) out += "PRETTY_NAME=" + *pretty + "\n";
    add_dmi_lines(out);
    return out;
}

std::string resource_database() {
    // Each section below appends its own lines or one line with its error, so a source that cannot
    // be read does not stop the others. The calls follow the order named in the heading.
    std::string out = "lumket: hardware resources of " + uname_names().nodename +
                      " (/sys/kernel/irq, /proc/dma, /proc/ioports, /proc/iomem)\nTYPE RANGE OWNER\n";
    add_interrupt_lines(out);
    add_dma_lines(out);
    add_range_file(out, "io", "/ioports");
    add_range_file(out, "mem", "/iomem");
    return out;
}

}  // namespace platform
