// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/pci_tool.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <tuple>

#include "platform/linux/kernel.h"
#include "platform/linux/kernel_text.h"

namespace platform {
namespace {

// The kernel's resource flags (include/linux/ioport.h).
constexpr uint64_t resource_io = 0x100;
// A range's kind is tested through is_io and is_mem, not with this bit alone, because the I/O bit
// takes precedence when both are set.
constexpr uint64_t resource_mem = 0x200;
constexpr uint64_t resource_prefetch = 0x2000;
constexpr uint64_t resource_mem_64 = 0x100000;
constexpr uint64_t resource_disabled = 0x10000000;
constexpr uint64_t resource_unset = 0x20000000;
// The PCI bus's own bits of the low byte.
constexpr uint64_t rom_enabled = 0x1;
// Both ROM bits mean something only on the ROM's own line, so pci_range_text looks at them only
// when its rom argument is true.
constexpr uint64_t rom_shadow = 0x2;
constexpr uint64_t pci_fixed = 0x10;

// Base address registers 0-5 and the ROM; a bridge's four windows are the
// last lines of its file, after the SR-IOV ranges where the kernel has them.
constexpr size_t bar_count = 6;
// The ROM comes right after the six base address registers, so indices 0-6 are the function's own
// lines and anything from 7 on is an SR-IOV range or a bridge window.
constexpr size_t rom_index = 6;
constexpr size_t window_count = 4;
// A kernel has 11 or 17 resources per function; more lines are no
// resource file.
constexpr size_t max_resource_lines = 32;

// Indexed by line number in the resource file. The ROM's index 6 lies past the end, so callers
// must handle it before looking here.
constexpr const char *bar_keys[bar_count] = {"Bar0", "Bar1", "Bar2", "Bar3", "Bar4", "Bar5"};

// The width is a minimum, filled with zeros, and a wider value is not cut: hex(0x1f, 4) gives
// "001f". The buffer holds the 16 digits of the largest value and the terminator, as long as
// callers ask for widths below 24.
std::string hex(uint64_t value, int width) {
    char text[24];
    snprintf(text, sizeof text, "%0*" PRIx64, width, value);
    return text;
}

// As /proc/ioports and /proc/iomem write addresses: at least 4 and 8 digits.
std::string address_range(const PciRange &range) {
    // The kind decides the width: ports 0xe040 to 0xe05f give "e040-e05f", memory at 0xc0000
    // starts with "000c0000".
    const int width = range.flags & resource_io ? 4 : 8;
    return hex(range.start, width) + "-" + hex(range.end, width);
}

bool is_io(const PciRange &range) { return range.flags & resource_io; }
// A range with both bits counts as I/O, so is_io and is_mem are never true together and each range
// falls under one heading at most.
bool is_mem(const PciRange &range) { return (range.flags & resource_mem) && !(range.flags & resource_io); }
// Flags are not looked at: a line of zero addresses is an unused resource even when flag bits are
// set.
bool is_empty(const PciRange &range) { return range.start == 0 && range.end == 0; }

// Call this only after a value was found unusable. If the file was readable, the text itself must
// have failed to parse or been out of range, hence "garbled"; otherwise the system's error text is
// given.
std::string problem_of(const char *file, const KernelText &text) {
    return std::string(file) + ": " + (text.ok() ? "garbled" : strerror(text.error));
}

// The function's files are read by name from its directory, opened once:
// a machine may have thousands of functions.
template <typename T>
PciField<T> hex_field(int dir, const char *file, uint64_t max) {
    // One of value and problem gets filled, never both, and the listing relies on that to print
    // either the number or the reason.
    PciField<T> field;
    KernelText text = read_kernel_text_at(dir, file);
    std::optional<uint64_t> value = text.ok() ? parse_hex(text.text) : std::nullopt;
    // The limit is checked before the narrowing cast. A vendor of 0x10000 would otherwise turn
    // into 0 and pass for a real ID; here it becomes "vendor: garbled".
    if (value && *value <= max) {
        field.value = static_cast<T>(*value);
    } else {
        field.problem = problem_of(file, text);
    }
    return field;
}

// An unreadable file and a garbled one look the same to the caller, which suits fields that are
// simply left out when there is no value.
std::optional<int64_t> decimal_file(int dir, const char *file) {
    KernelText text = read_kernel_text_at(dir, file);
    return text.ok() ? parse_decimal(text.text) : std::nullopt;
}

std::optional<unsigned> small_number_file(int dir, const char *file, int64_t max) {
    std::optional<int64_t> value = decimal_file(dir, file);
    // Negative numbers must be turned away here, since the cast to unsigned would make them huge.
    if (!value || *value < 0 || *value > max) return std::nullopt;
    return static_cast<unsigned>(*value);
}

// A link speed the kernel knows ("2.5 GT/s PCIe"; it writes "Unknown" where
// it does not).
std::optional<std::string> link_speed_file(int dir, const char *file) {
    KernelText text = read_kernel_text_at(dir, file);
    if (!text.ok()) return std::nullopt;
    std::string_view speed = trimmed(text.text);
    // Without a current speed add_function_block writes no Link line at all, so an unknown speed
    // has to end up as nullopt rather than as text.
    if (speed.empty() || speed == "Unknown") return std::nullopt;
    return printable(speed);
}

// For entries whose value is the name of what a symbolic link points to, such as the driver bound
// to the function. No link means no value.
std::optional<std::string> link_name(int dir, const char *file) {
    std::optional<std::string> name = link_target_name_at(dir, file);
    if (name) name = printable(*name);
    return name;
}

// The vectors of msi_irqs/ (one file per interrupt, holding "msi" or
// "msix"); all of a function's vectors are of one kind.
void read_msi(int dir, PciFunction &function) {
    // The directory's error is not consulted: with no usable names the list stays empty and msix
    // keeps its default of false.
    DirectoryNames names = directory_names_at(dir, "msi_irqs");
    for (const std::string &name : names.names) {
        std::optional<int64_t> irq = parse_decimal(name);
        if (irq && *irq >= 0 && *irq <= UINT32_MAX) function.msi_irqs.push_back(static_cast<unsigned>(*irq));
    }
    // number_runs joins neighbours only, so the numbers must ascend. Directory order will not do,
    // and as text "100" would come before "24".
    std::sort(function.msi_irqs.begin(), function.msi_irqs.end());
    if (function.msi_irqs.empty()) return;
    const std::string first = "msi_irqs/" + std::to_string(function.msi_irqs.front());
    KernelText kind = read_kernel_text_at(dir, first.c_str());
    function.msix = kind.ok() && trimmed(kind.text) == "msix";
}

// Each slot's name by the address of the device in it ("0000:01:00").
std::map<std::string, std::string> physical_slots() {
    std::map<std::string, std::string> slots;
    const std::string dir = linux_roots().sys + "/bus/pci/slots";
    for (const std::string &name : directory_names(dir).names) {
        KernelText address = read_kernel_text(dir + "/" + name + "/address");
        // An unreadable slot is skipped, and when two slots give the same address emplace keeps
        // the first.
        if (address.ok()) slots.emplace(std::string(trimmed(address.text)), printable(name));
    }
    return slots;
}

PciFunction read_function(const std::string &devices, const std::string &name,
                          const std::map<std::string, std::string> &slots) {
    PciFunction f;
    f.name = printable(name);
    // dir is borrowed from this object, so it must stay in scope until the last file has been
    // read.
    const OpenDirectory opened(devices + "/" + name);
    const int dir = opened.fd();
    f.vendor = hex_field<uint16_t>(dir, "vendor", 0xFFFF);
    f.device = hex_field<uint16_t>(dir, "device", 0xFFFF);
    // Only the value is kept for the subsystem IDs: the listing leaves these lines out when they
    // are missing and has no place for a reason.
    f.subvendor = hex_field<uint16_t>(dir, "subsystem_vendor", 0xFFFF).value;
    f.subdevice = hex_field<uint16_t>(dir, "subsystem_device", 0xFFFF).value;
    // The class has 24 bits, one byte each for class, subclass and programming interface, hence
    // the limit.
    f.class_code = hex_field<uint32_t>(dir, "class", 0xFFFFFF);
    f.revision = hex_field<uint8_t>(dir, "revision", 0xFF);
    {
        // This file holds a decimal number, so hex_field cannot read it, but the outcome keeps the
        // same form of a value or a problem.
        KernelText text = read_kernel_text_at(dir, "irq");
        std::optional<int64_t> irq = text.ok() ? parse_decimal(text.text) : std::nullopt;
        if (irq && *irq >= 0 && *irq <= UINT32_MAX) {
            f.irq.value = static_cast<uint32_t>(*irq);
        } else {
            f.irq.problem = problem_of("irq", text);
        }
    }
    read_msi(dir, f);
    f.driver = link_name(dir, "driver");
    // Slots are keyed by address without the function number. "0000:01:00.1" is cut at its last
    // dot to "0000:01:00", so all functions of one device find the same slot.
    if (size_t dot = name.rfind('.'); dot != std::string::npos) {
        auto slot = slots.find(name.substr(0, dot));
        if (slot != slots.end()) f.physical_slot = slot->second;
    }
    f.iommu_group = link_name(dir, "iommu_group");
    // The kernel writes -1 where it knows no node; dropping negative numbers leaves the NUMA line
    // out.
    if (std::optional<int64_t> node = decimal_file(dir, "numa_node"); node && *node >= 0) f.numa_node = node;
    KernelText resources = read_kernel_text_at(dir, "resource");
    // When the file cannot be read the list stays empty, and bars_and_rom and windows then yield
    // nothing.
    if (resources.ok()) f.resources = parse_pci_resources(resources.text);
    // This value also marks the function as a bridge: is_bridge asks for nothing else.
    f.secondary_bus = small_number_file(dir, "secondary_bus_number", 255);
    f.subordinate_bus = small_number_file(dir, "subordinate_bus_number", 255);
    f.link_speed = link_speed_file(dir, "current_link_speed");
    f.max_link_speed = link_speed_file(dir, "max_link_speed");
    f.link_width = small_number_file(dir, "current_link_width", 255);
    f.max_link_width = small_number_file(dir, "max_link_width", 255);
    // A function whose directory cannot be opened says so in every field
    // that is always listed.
    if (dir < 0) {
        // Must come after the reads above, because it replaces the problem each of them set for
        // its own file with the one cause they share.
        const std::string why = f.name + ": " + strerror(opened.error());
        for (std::string *problem : {&f.vendor.problem, &f.device.problem, &f.class_code.problem, &f.revision.problem,
                                     &f.irq.problem})
            *problem = why;
    }
    return f;
}

// "DDDD:BB:DD.F" as numbers, for the order of the listing; names of
// another form come last.
std::tuple<bool, uint64_t, std::string_view> address_order(std::string_view name) {
    // The four numbers are packed into one key with the domain on top: "0000:01:02.3" gives
    // 0x010203, so comparing keys compares domain, bus, device and function in turn.
    unsigned domain = 0, bus = 0, slot = 0, function = 0;
    // Set by %n, which sscanf does not count in its result. Comparing it with the name's length
    // turns away names with anything after the function number.
    int used = 0;
    // sscanf needs a terminated string, which a view does not promise.
    std::string text(name);
    if (sscanf(text.c_str(), "%8x:%2x:%2x.%1u%n", &domain, &bus, &slot, &function, &used) == 4 &&
        static_cast<size_t>(used) == name.size())
        return {false, uint64_t{domain} << 32 | bus << 16 | slot << 8 | function, name};
    // True sorts after false, so these names come last; their keys are equal and the name itself
    // puts them in order. The view still points into the caller's string.
    return {true, 0, name};
}

bool is_bridge(const PciFunction &f) { return f.secondary_bus.has_value(); }

// A bridge's windows: the last four lines of its resource file.
std::span<const std::optional<PciRange>> windows(const PciFunction &f) {
    // At least 11 lines are needed: seven for the registers and the ROM plus four windows. With
    // fewer, the last four would overlap the function's own lines. In a file of 17 lines the
    // windows are indices 13-16.
    if (!is_bridge(f) || f.resources.size() <= rom_index + window_count) return {};
    // The span points into f.resources and holds only as long as that vector is left alone.
    return std::span(f.resources).last(window_count);
}

std::span<const std::optional<PciRange>> bars_and_rom(const PciFunction &f) {
    // A short file gives a shorter span, so callers go by its size and not by a fixed seven.
    return std::span(f.resources).first(std::min(f.resources.size(), rom_index + 1));
}

template <typename T>
std::string unknown(const PciField<T> &field) {
    // Meant for a field without a value; with one, the problem is empty and the brackets would
    // hold nothing.
    return "unknown (" + field.problem + ")";
}

std::string id_with_name(uint16_t id, const std::string *name) {
    // A null name means none was found for the ID, and the number then stands alone.
    return hex(id, 4) + (name ? " " + printable(*name) : "");
}

// Runs of consecutive numbers: "24", "28-32", "24,26-27".
std::string number_runs(const std::vector<unsigned> &numbers, const char *between) {
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        // j moves to the end of the run that starts at i. For 24, 26, 27 the first pass writes
        // "24" and goes on at index 1; the second reaches index 2 and writes "26-27". The numbers
        // must ascend without repeats, since a repeated one would start a run of its own.
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!text.empty()) text += between;
        text += std::to_string(numbers[i]);
        if (j > i) text += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

// The pipeline stage tab_around_first_equals splits each line at its first equals sign, so a key
// must not contain one; a value may.
void add_line(std::string &out, const char *key, const std::string &value) {
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

void add_function_block(std::string &out, const PciFunction &f, const PciNames &names) {
    // The blank line in front separates this block from the header or from the block before it.
    out += "\nSlot=" + f.name + "\n";
    const std::optional<uint32_t> code = f.class_code.value;
    // Class code 0x010802 splits into base 0x01, sub 0x08 and prog_if 0x02. The zeros used without
    // a code are placeholders that the branches below do not print.
    const uint8_t base = code ? static_cast<uint8_t>(*code >> 16) : 0, sub = code ? static_cast<uint8_t>(*code >> 8) : 0,
                  prog_if = code ? static_cast<uint8_t>(*code) : 0;
    if (code) {
        const std::string *name = names.subclass_name(base, sub);
        // A subclass without a name of its own falls back to the broader class name; the number
        // printed still shows both bytes, as in "0108".
        if (!name) name = names.class_name(base);
        add_line(out, "Class", hex(*code >> 8, 4) + (name ? " " + printable(*name) : ""));
    } else {
        add_line(out, "Class", unknown(f.class_code));
    }
    // Device names are looked up under their vendor, so a known device with an unknown vendor is
    // printed as a bare number.
    const std::optional<uint16_t> vendor = f.vendor.value, device = f.device.value;
    add_line(out, "Vendor", vendor ? id_with_name(*vendor, names.vendor(*vendor)) : unknown(f.vendor));
    add_line(out, "Device",
             device ? id_with_name(*device, vendor ? names.device(*vendor, *device) : nullptr) : unknown(f.device));
    // Two zeros mean that there is no subsystem, and both lines are left out; one nonzero ID is
    // enough to print both.
    if (f.subvendor && f.subdevice && (*f.subvendor || *f.subdevice)) {
        add_line(out, "SVendor", id_with_name(*f.subvendor, names.vendor(*f.subvendor)));
        const std::string *name =
            vendor && device ? names.subsystem(*vendor, *device, *f.subvendor, *f.subdevice) : nullptr;
        // pci.ids lists no subsystem that is the device itself: it goes by the device's name.
        if (!name && vendor && device && *vendor == *f.subvendor && *device == *f.subdevice)
            name = names.device(*vendor, *device);
        add_line(out, "SDevice", id_with_name(*f.subdevice, name));
    }
    add_line(out, "Rev", f.revision.value ? hex(*f.revision.value, 2) : unknown(f.revision));
    if (code) {
        const std::string *name = names.prog_if_name(base, sub, prog_if);
        add_line(out, "ProgIf", hex(prog_if, 2) + (name ? " " + printable(*name) : ""));
    } else {
        add_line(out, "ProgIf", unknown(f.class_code));
    }
    // Three outcomes are kept apart: a number, "none" for a readable 0, and "unknown" with the
    // reason when the file gave no value.
    add_line(out, "IRQ", f.irq.value ? (*f.irq.value ? std::to_string(*f.irq.value) : "none") : unknown(f.irq));
    if (!f.msi_irqs.empty()) {
        const size_t n = f.msi_irqs.size();
        // Three MSI-X vectors on interrupts 24, 26 and 27 read "MSI-X, 3 vectors (IRQ 24,26-27)".
        add_line(out, "MSI",
                 std::string(f.msix ? "MSI-X, " : "MSI, ") + std::to_string(n) + (n == 1 ? " vector" : " vectors") +
                     " (IRQ " + number_runs(f.msi_irqs, ",") + ")");
    }
    add_line(out, "Driver", f.driver ? *f.driver : "none");
    if (f.physical_slot) add_line(out, "PhySlot", *f.physical_slot);
    if (f.iommu_group) add_line(out, "IOMMU", *f.iommu_group);
    if (f.numa_node) add_line(out, "NUMA", std::to_string(*f.numa_node));
    std::span<const std::optional<PciRange>> own = bars_and_rom(f);
    for (size_t i = 0; i < own.size(); ++i) {
        // A garbled line still takes up its place in the list, which keeps the index equal to the
        // register's number for the lines after it.
        if (!own[i]) continue;
        // Unused ranges and ranges of neither kind give no text and so no line.
        if (std::optional<std::string> text = pci_range_text(*own[i], i == rom_index))
            add_line(out, i == rom_index ? "ROM" : bar_keys[i], *text);
    }
    for (const std::optional<PciRange> &window : windows(f)) {
        if (!window) continue;
        if (std::optional<std::string> text = pci_range_text(*window, false)) add_line(out, "Window", *text);
    }
    if (f.secondary_bus && f.subordinate_bus)
        add_line(out, "Bus", hex(*f.secondary_bus, 2) + "-" + hex(*f.subordinate_bus, 2));
    // The current speed carries the whole line; widths and the maximum are only added to it, as in
    // "8.0 GT/s PCIe x4 (max 16.0 GT/s PCIe x8)".
    if (f.link_speed) {
        std::string link = *f.link_speed;
        if (f.link_width) link += " x" + std::to_string(*f.link_width);
        if (f.max_link_speed) {
            link += " (max " + *f.max_link_speed;
            if (f.max_link_width) link += " x" + std::to_string(*f.max_link_width);
            link += ")";
        }
        add_line(out, "Link", link);
    }
}

void add_field(std::string &out, const char *key, const std::string &value) {
    // Skipping empty values here lets callers pass lists that may have stayed empty, such as a
    // function's interrupts or windows, without testing them first.
    if (value.empty()) return;
    out += ' ';
    out += key;
    out += '=';
    out += value;
}

void add_range(std::string &list, const std::string &range) {
    if (!list.empty()) list += ',';
    list += range;
}

// Values that could not be read are left out here rather than explained as in the listing. The
// line begins with DEVNUM, the word by which lines_holding_devnum keeps it.
void add_resdump_line(std::string &out, const PciFunction &f) {
    out += "DEVNUM=" + f.name;
    if (f.vendor.value && f.device.value) add_field(out, "ID", hex(*f.vendor.value, 4) + ":" + hex(*f.device.value, 4));
    if (f.class_code.value) add_field(out, "CLASS", hex(*f.class_code.value >> 8, 4));
    // "-" stands for a readable 0, while an unreadable interrupt has no IRQ field at all.
    if (f.irq.value) add_field(out, "IRQ", *f.irq.value ? std::to_string(*f.irq.value) : "-");
    add_field(out, "MSI", number_runs(f.msi_irqs, ","));
    // Ranges are gathered by kind first, because registers of different kinds may alternate while
    // the line has a single field for each kind.
    std::string io, mem, rom, win;
    std::span<const std::optional<PciRange>> own = bars_and_rom(f);
    for (size_t i = 0; i < own.size(); ++i) {
        if (!own[i] || is_empty(*own[i])) continue;
        const PciRange &r = *own[i];
        if (i == rom_index) {
            if (is_mem(r)) add_range(rom, address_range(r));
        } else if (is_io(r)) {
            add_range(io, address_range(r));
        } else if (is_mem(r)) {
            add_range(mem, address_range(r));
        }
    }
    for (const std::optional<PciRange> &w : windows(f)) {
        if (!w || is_empty(*w) || !(is_io(*w) || is_mem(*w))) continue;
        // I/O is tested first, so the prefetch bit only tells the two memory windows apart. The
        // field reads like "io:e000-efff,mem:fe400000-fe5fffff".
        const char *kind = is_io(*w) ? "io:" : w->flags & resource_prefetch ? "pref:" : "mem:";
        add_range(win, kind + address_range(*w));
    }
    add_field(out, "IO", io);
    add_field(out, "MEM", mem);
    add_field(out, "ROM", rom);
    if (f.secondary_bus && f.subordinate_bus)
        add_field(out, "BUS", hex(*f.secondary_bus, 2) + "-" + hex(*f.subordinate_bus, 2));
    add_field(out, "WIN", win);
    out += '\n';
}

}  // namespace

std::vector<std::optional<PciRange>> parse_pci_resources(std::string_view text) {
    std::vector<std::optional<PciRange>> lines;
    while (!text.empty() && lines.size() < max_resource_lines) {
        std::string_view line = take_line(text);
        // Fresh for each line, so a column that is missing stays nullopt and fails the test below
        // instead of keeping the previous line's number.
        std::optional<uint64_t> values[3];
        for (std::optional<uint64_t> &value : values) {
            size_t start = line.find_first_not_of(' ');
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            size_t stop = line.find(' ');
            value = parse_hex(line.substr(0, stop));
            // Once three numbers are taken, line holds whatever follows them. It must be blank, so
            // a line with a fourth column is not accepted.
            line.remove_prefix(stop == std::string_view::npos ? line.size() : stop);
        }
        if (values[0] && values[1] && values[2] && trimmed(line).empty() && *values[1] >= *values[0]) {
            lines.push_back(PciRange{*values[0], *values[1], *values[2]});
        } else {
            // The placeholder keeps later lines at their index, which is how registers, ROM and
            // windows are told apart.
            lines.push_back(std::nullopt);
        }
    }
    return lines;
}

std::string pci_size_text(uint64_t bytes) {
    constexpr const char *units[] = {"", "K", "M", "G", "T", "P", "E"};
    size_t unit = 0;
    // Divides only while nothing is lost: 16384 becomes "16K", but 1536 stays "1536". The test on
    // unit keeps the index within the table, and 0 stops at once as "0".
    while (bytes >= 1024 && bytes % 1024 == 0 && unit + 1 < std::size(units)) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + units[unit];
}

std::optional<std::string> pci_range_text(const PciRange &range, bool rom) {
    if (is_empty(range) || range.end < range.start || !(is_io(range) || is_mem(range))) return std::nullopt;
    // The end address is inclusive, so the size is one more: fe400000-fe403fff spans 0x3fff and
    // has 16384 bytes, "16K". For the full 64-bit range that addition would wrap to 0, so its size
    // is written out directly.
    const uint64_t span = range.end - range.start;
    std::string words = span == UINT64_MAX ? "16E" : pci_size_text(span + 1);
    const uint64_t flags = range.flags;
    // A ROM is read-only memory, which the kernel always marks prefetchable.
    if (is_mem(range) && !rom && (flags & resource_mem_64)) words += ", 64-bit";
    if (is_mem(range) && !rom && (flags & resource_prefetch)) words += ", prefetchable";
    // The kernel marks a shadow copy of a ROM fixed too: the copy says it.
    const bool shadow = rom && (flags & rom_shadow);
    if ((flags & pci_fixed) && !shadow) words += ", fixed";
    // A range is disabled by the kernel's flag or, for a ROM, by a clear enable bit; that bit is
    // not consulted for a shadow copy.
    if ((flags & resource_disabled) || (rom && !shadow && !(flags & rom_enabled))) words += ", disabled";
    if (shadow) words += ", shadow copy";
    if (flags & resource_unset) words += ", unassigned";
    return std::string(is_io(range) ? "io " : "mem ") + address_range(range) + " (" + words + ")";
}

std::vector<PciFunction> read_pci_functions(std::string &problem) {
    const std::string devices = linux_roots().sys + "/bus/pci/devices";
    DirectoryNames names = directory_names(devices);
    // The caller may pass a string that still holds an earlier problem, and empty has to mean
    // success.
    problem.clear();
    if (names.error) problem = std::string("/sys/bus/pci/devices: ") + strerror(names.error);
    std::vector<std::tuple<bool, uint64_t, std::string_view>> order;
    order.reserve(names.names.size());
    // These tuples hold views into names.names, so that list must stay unchanged until the last
    // function has been read.
    for (const std::string &name : names.names) order.push_back(address_order(name));
    std::sort(order.begin(), order.end());
    // Read once and shared by all functions, so the slot directory is not walked again for each of
    // them.
    const std::map<std::string, std::string> slots = physical_slots();
    std::vector<PciFunction> functions;
    functions.reserve(order.size());
    for (const auto &[odd, address, name] : order) functions.push_back(read_function(devices, std::string(name), slots));
    return functions;
}

std::string pcilong_text(const std::vector<PciFunction> &functions, const std::string &problem, const PciNames &names) {
    std::string out = "Names=";
    if (names.source.empty()) {
        out += "none: no pci.ids found, numbers only\n";
    } else {
        out += names.source + (names.version.empty() ? "" : " (version " + printable(names.version) + ")") + "\n";
    }
    if (!problem.empty()) out += "\nDevices=none: " + problem + "\n";
    for (const PciFunction &f : functions) add_function_block(out, f, names);
    return out;
}

// A reading problem has no line here: without functions the dump is simply empty.
std::string resdump_text(const std::vector<PciFunction> &functions) {
    std::string out;
    for (const PciFunction &f : functions) add_resdump_line(out, f);
    return out;
}

namespace {

// The functions as read for the run: the report's two commands describe
// one reading, as the tool they stand in for lists one machine, and a
// machine may have thousands of functions. Test roots moved read anew.
struct PciReading {
    // Empty until the first reading, and an empty optional equals no string, so the first call
    // always reads.
    std::optional<std::string> sys;
    std::vector<PciFunction> functions;
    std::string problem;
};

const PciReading &pci_reading() {
    // Later calls hand out this same object. A change of root refills it in place, which also
    // changes what earlier references see.
    static PciReading reading;
    if (reading.sys != linux_roots().sys) {
        reading.functions = read_pci_functions(reading.problem);
        // Set last, so a reading cut short by an exception is not taken for a finished one.
        reading.sys = linux_roots().sys;
    }
    return reading;
}

}  // namespace

std::string pci_long_listing() {
    const PciReading &reading = pci_reading();
    // Gathers the IDs that add_function_block will ask names for. A lookup added there needs its
    // ID added here as well.
    PciIdsWanted wanted;
    for (const PciFunction &f : reading.functions) {
        const std::optional<uint16_t> vendor = f.vendor.value, device = f.device.value;
        if (vendor) wanted.vendors.insert(*vendor);
        // Subsystem vendors share the vendors' names, so they go into the same set.
        if (f.subvendor) wanted.vendors.insert(*f.subvendor);
        if (vendor && device) wanted.add_device(*vendor, *device);
        if (vendor && device && f.subvendor && f.subdevice)
            wanted.add_subsystem(*vendor, *device, *f.subvendor, *f.subdevice);
        if (f.class_code.value) wanted.classes.insert(*f.class_code.value);
    }
    return pcilong_text(reading.functions, reading.problem, read_pci_ids(wanted));
}

std::string pci_resource_dump() { return resdump_text(pci_reading().functions); }

}  // namespace platform
