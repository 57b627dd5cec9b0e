// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/pci_ids.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/linux/kernel.h"
#include "platform/linux/kernel_text.h"

namespace platform {
namespace {

// Finds names in the pci.ids text database and keeps those a listing asked for. read_pci_ids tries
// its paths in order and gives each file it can open to parse_pci_ids, until one is read without
// error. The parser goes through the lines once, takes the count of leading tabs as the level, and
// joins a line's ID to those of the lines above it to form a key. The lookups rebuild the same
// keys from their parts, so the packing in the parser, the wanted sets and the lookups must agree.
constexpr const char *pci_ids_paths[] = {"/usr/share/hwdata/pci.ids", "/usr/share/misc/pci.ids"};

// The level sits above the 24-bit code to keep a class apart from its subclass 00: class 03 is
// 0x01030000 and subclass 03 00 is 0x02030000, though both codes are 0x030000.
constexpr uint32_t class_key(unsigned level, uint32_t code) { return level << 24 | code; }

// The ID of count (2 or 4) hexadecimal digits that text begins with.
std::optional<uint32_t> hex_digits(std::string_view text, size_t count) {
    // substr would quietly give fewer digits for a short text, and hex_value would accept them.
    if (text.size() < count) return std::nullopt;
    std::optional<uint64_t> value = hex_value(text.substr(0, count));
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

// "ID  Name" after the indentation: the ID of count hex digits, then the
// name after two blanks (the syntax is strict about them).
std::optional<std::pair<uint32_t, std::string_view>> entry(std::string_view line, size_t count) {
    std::optional<uint32_t> id = hex_digits(line, count);
    // The 3 stands for two blanks and at least one character of name. In "1234  Name" the name
    // starts at offset 6.
    if (!id || line.size() < count + 3 || line.substr(count, 2) != "  ") return std::nullopt;
    // The name is a view into the line buffer, so it must be copied before the next line is read;
    // the maps do that when they store it.
    return std::pair{*id, line.substr(count + 2)};
}

// "SVID SDID  Name": two IDs of four digits with a blank between.
std::optional<std::pair<uint32_t, std::string_view>> subsystem_entry(std::string_view line) {
    std::optional<uint32_t> subvendor = hex_digits(line, 4);
    if (!subvendor || line.size() < 5 || line[4] != ' ') return std::nullopt;
    auto rest = entry(line.substr(5), 4);
    if (!rest) return std::nullopt;
    // "1234 0001  Name" gives 0x12340001, the low half of a subsystem key.
    return std::pair{*subvendor << 16 | rest->first, rest->second};
}

// Lets unique_ptr close the stream on each way out of the loop in read_pci_ids, a continue
// included.
struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};

}  // namespace

const std::string *PciNames::vendor(uint16_t v) const {
    auto found = vendors_.find(v);
    // The pointer leads into this object's map and is good only as long as the object keeps that
    // entry.
    return found == vendors_.end() ? nullptr : &found->second;
}

const std::string *PciNames::device(uint16_t v, uint16_t d) const {
    // Widened before the shift, because a uint16_t becomes a signed int and an ID from 0x8000 up
    // would not fit once shifted.
    auto found = devices_.find(uint32_t{v} << 16 | d);
    return found == devices_.end() ? nullptr : &found->second;
}

const std::string *PciNames::subsystem(uint16_t v, uint16_t d, uint16_t sv, uint16_t sd) const {
    auto found = subsystems_.find(uint64_t{v} << 48 | uint64_t{d} << 32 | uint32_t{sv} << 16 | sd);
    return found == subsystems_.end() ? nullptr : &found->second;
}

const std::string *PciNames::class_name(uint8_t base) const {
    auto found = classes_.find(class_key(1, uint32_t{base} << 16));
    return found == classes_.end() ? nullptr : &found->second;
}

const std::string *PciNames::subclass_name(uint8_t base, uint8_t sub) const {
    auto found = classes_.find(class_key(2, uint32_t{base} << 16 | uint32_t{sub} << 8));
    return found == classes_.end() ? nullptr : &found->second;
}

const std::string *PciNames::prog_if_name(uint8_t base, uint8_t sub, uint8_t prog_if) const {
    auto found = classes_.find(class_key(3, uint32_t{base} << 16 | uint32_t{sub} << 8 | prog_if));
    return found == classes_.end() ? nullptr : &found->second;
}

PciNames parse_pci_ids(FILE *stream, const PciIdsWanted &wanted) {
    PciNames names;
    // The classes wanted at each level, as the keys they are kept under.
    std::set<uint32_t> wanted_classes;
    for (uint32_t code : wanted.classes) {
        // One code asks for up to three names: 0x0C0330 wants class 0x0C0000, subclass 0x0C0300
        // and interface 0x0C0330.
        wanted_classes.insert(class_key(1, code & 0xFF0000));
        wanted_classes.insert(class_key(2, code & 0xFFFF00));
        wanted_classes.insert(class_key(3, code & 0xFFFFFF));
    }

    // What the last line of each indentation named; nullopt when it named
    // nothing the syntax allows, so that nothing is hung under it.
    enum class Section { vendors, classes };
    Section section = Section::vendors;
    // Their form depends on section: top is a vendor ID or a class code such as 0x030000, and
    // middle is vendor << 16 | device or a class code with its subclass filled in.
    std::optional<uint32_t> top, middle;

    // getline allocates this buffer, reuses it for each line and may move it as it grows, so it is
    // freed once after the loop.
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&buffer, &capacity, stream)) >= 0) {
        std::string_view line(buffer, static_cast<size_t>(length));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        if (line[0] == '#') {
            constexpr std::string_view tag = "Version: ";
            size_t at = line.find(tag);
            // The tag counts only when nothing but marks and blanks stands before it, and the
            // first one found is kept.
            if (names.version.empty() && at != std::string_view::npos && line.find_first_not_of("#\t ") == at)
                names.version = line.substr(at + tag.size());
            continue;
        }
        size_t depth = line.find_first_not_of('\t');
        // A line of tabs alone is treated like an empty one: top and middle stay as they are.
        if (depth == std::string_view::npos) continue;
        std::string_view rest = line.substr(depth);
        if (depth == 0) {
            middle.reset();
            top.reset();
            // "C 03  Name" cannot be a vendor line, because the blank in second place is no
            // hexadecimal digit.
            if (rest.size() > 2 && rest[0] == 'C' && rest[1] == ' ') {
                section = Section::classes;
                if (auto e = entry(rest.substr(2), 2)) {
                    top = e->first << 16;
                    // top is set even for a class nobody asked for, since the lines below need it
                    // for their keys. With a repeated ID, emplace keeps the first name.
                    if (wanted_classes.count(class_key(1, *top))) names.classes_.emplace(class_key(1, *top), e->second);
                }
            } else if (auto e = entry(rest, 4)) {
                section = Section::vendors;
                top = e->first;
                if (wanted.vendors.count(static_cast<uint16_t>(*top))) names.vendors_.emplace(*top, e->second);
            }
            continue;
        }
        if (depth == 1) {
            middle.reset();
            if (!top) continue;
            if (section == Section::classes) {
                if (auto e = entry(rest, 2)) {
                    // Class 0x030000 with subclass 02 gives 0x030200.
                    middle = *top | e->first << 8;
                    if (wanted_classes.count(class_key(2, *middle)))
                        names.classes_.emplace(class_key(2, *middle), e->second);
                }
            } else if (auto e = entry(rest, 4)) {
                middle = *top << 16 | e->first;
                if (wanted.devices.count(*middle)) names.devices_.emplace(*middle, e->second);
            }
            continue;
        }
        // Deeper lines are passed over without clearing middle, so later lines of two tabs still
        // belong to it.
        if (depth != 2 || !middle) continue;
        if (section == Section::classes) {
            if (auto e = entry(rest, 2)) {
                uint32_t code = *middle | e->first;
                if (wanted_classes.count(class_key(3, code))) names.classes_.emplace(class_key(3, code), e->second);
            }
        } else if (auto e = subsystem_entry(rest)) {
            // Device 5678 of vendor 1234 with "9abc 0001" below it gives 0x123456789abc0001.
            uint64_t key = uint64_t{*middle} << 32 | e->first;
            if (wanted.subsystems.count(key)) names.subsystems_.emplace(key, e->second);
        }
    }
    free(buffer);
    return names;
}

PciNames read_pci_ids(const PciIdsWanted &wanted) {
    for (const char *path : pci_ids_paths) {
        const int fd = open_file_to_read(AT_FDCWD, (linux_roots().files + path).c_str());
        if (fd < 0) continue;
        // From here the stream owns fd, and closing the stream closes it.
        std::unique_ptr<FILE, FileCloser> file(::fdopen(fd, "r"));
        if (!file) {
            ::close(fd);
            continue;
        }
        PciNames names = parse_pci_ids(file.get(), wanted);
        // The parser stops alike at the end and at a read error. Only ferror tells them apart, and
        // the names of a half-read file are dropped for the next path.
        if (ferror(file.get())) continue;  // a directory, say: not readable as the file
        // The path is recorded without the test root before it.
        names.source = path;
        return names;
    }
    // The empty source tells the caller that no file could be read.
    return {};
}

}  // namespace platform
