// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/image/model.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/pnp.h"
#include "platform/processors.h"

namespace platform {
namespace {

using nlohmann::json;
using wide = __int128;

// Gathers the outcome of a whole parse. Every parse function takes the same Checker, returns false
// at its first problem and leaves the message here, so parse_machine has one line to hand back.
struct Checker {
    std::string error;

    // Returns false in every case, so a caller can report and leave in one statement. Only the
    // first message is kept, and an empty where, used for the document itself, is printed as "top
    // level".
    bool fail(const std::string &where, const std::string &what) {
        if (error.empty()) error = (where.empty() ? std::string("top level") : where) + ": " + what;
        return false;
    }

    // Refuses a value that is no object as well as any key outside the list, so a misspelt key is
    // an error and not a silently missing setting. Callers rely on the object check when they use
    // contains and [] afterwards.
    bool only_keys(const json &object, const std::string &where, std::initializer_list<std::string_view> keys) {
        if (!object.is_object()) return fail(where, "expected an object");
        for (const auto &item : object.items()) {
            bool known = false;
            for (std::string_view key : keys) known = known || item.key() == key;
            if (!known) return fail(where, "unknown key \"" + item.key() + "\"");
        }
        return true;
    }

    // A number: a JSON integer, or a string of hexadecimal digits after 0x.
    bool number(const json &value, const std::string &where, wide low, wide high, wide &out) {
        // The unsigned test has to come first: is_number_integer is also true for unsigned values,
        // and one above the int64_t maximum would turn negative in the branch below. A number with
        // a fraction or exponent matches neither branch and is refused.
        if (value.is_number_unsigned()) {
            out = value.get<uint64_t>();
        } else if (value.is_number_integer()) {
            out = value.get<int64_t>();
        } else if (value.is_string()) {
            std::optional<wide> parsed = hex_text(value.get<std::string>());
            if (!parsed) return fail(where, "expected an integer or a 0x hexadecimal string");
            out = *parsed;
        } else {
            return fail(where, "expected an integer or a 0x hexadecimal string");
        }
        // The comparison is done in 128 bits, so the full uint64_t range and negative int64_t
        // values can both be checked before a caller narrows the result.
        if (out < low || out > high) return fail(where, "value out of range");
        return true;
    }

    // Accepts 0x or 0X followed by 1 to 16 digits, which keeps the result within 64 bits. There is
    // no sign and no surrounding white space.
    static std::optional<wide> hex_text(std::string_view text) {
        // The length test stands first because the tests after it read text[0] and text[1].
        if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() > 2 + 16)
            return std::nullopt;
        wide value = 0;
        for (char c : text.substr(2)) {
            if (!isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            // Each digit shifts the earlier ones up by four bits: "0x1F" gives 1, then 1 * 16 + 15
            // = 31.
            value = value * 16 + (isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10));
        }
        return value;
    }

    // A key that names a number: decimal, or hexadecimal after 0x.
    bool key_number(const std::string &key, const std::string &where, wide low, wide high, wide &out) {
        std::optional<wide> parsed;
        // A bare "0x" is too short for this branch and falls to the decimal one, where the x makes
        // it fail.
        if (key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X')) {
            // Decimal keys stop at 18 characters, so the value stays below 10^18. A leading zero
            // does not mean octal: "010" is ten. A sign is not a digit, so a negative key is
            // refused.
            parsed = hex_text(key);
        } else if (!key.empty() && key.size() <= 18) {
            wide value = 0;
            bool digits = true;
            for (char c : key) {
                digits = digits && isdigit(static_cast<unsigned char>(c));
                value = value * 10 + (c - '0');
            }
            // The loop goes on adding after a character that is not a digit; that sum is
            // meaningless and is dropped here.
            if (digits) parsed = value;
        }
        if (!parsed) return fail(where, "key \"" + key + "\" is not a number");
        if (*parsed < low || *parsed > high) return fail(where, "key \"" + key + "\" out of range");
        out = *parsed;
        return true;
    }
};

// The limits are held as wide so that they compare with parsed values without any signed or
// unsigned conversion.
constexpr wide u32_max = 0xFFFFFFFFu;
constexpr wide i32_min = std::numeric_limits<int32_t>::min();
constexpr wide i32_max = std::numeric_limits<int32_t>::max();
constexpr wide long_min = std::numeric_limits<long>::min();
constexpr wide long_max = std::numeric_limits<long>::max();
constexpr wide max_num_cpu = max_processors;

// Fills in only what the object names; members of cpu whose key is absent keep the value they came
// with. The where text grows with each level, so an error reads like cpus[0].cpuid.0x1[2].
bool parse_cpu(Checker &c, const json &value, const std::string &where, CpuModel &cpu) {
    if (!c.only_keys(value, where, {"cpuid", "tsc_hz", "lapic"})) return false;
    // A const json object must not be indexed with a key it lacks, so a contains test guards each
    // lookup here and in the functions below.
    if (value.contains("cpuid")) {
        const json &leaves = value["cpuid"];
        std::string at = where + ".cpuid";
        if (!leaves.is_object()) return c.fail(at, "expected an object");
        for (const auto &item : leaves.items()) {
            wide leaf;
            if (!c.key_number(item.key(), at, 0, u32_max, leaf)) return false;
            std::string leaf_at = at + "." + item.key();
            if (!item.value().is_array() || item.value().size() != 4)
                return c.fail(leaf_at, "expected an array of four numbers (EAX, EBX, ECX, EDX)");
            std::array<uint32_t, 4> regs{};
            for (size_t i = 0; i < 4; ++i) {
                wide reg;
                if (!c.number(item.value()[i], leaf_at + "[" + std::to_string(i) + "]", 0, u32_max, reg)) return false;
                regs[i] = static_cast<uint32_t>(reg);
            }
            // Stored under the number, not the spelling, so "1" and "0x1" name the same leaf.
            cpu.cpuid[static_cast<uint32_t>(leaf)] = regs;
        }
    }
    if (value.contains("tsc_hz")) {
        wide hz;
        if (!c.number(value["tsc_hz"], where + ".tsc_hz", 0, std::numeric_limits<uint64_t>::max(), hz)) return false;
        cpu.tsc_hz = static_cast<uint64_t>(hz);
    }
    if (value.contains("lapic")) {
        const json &regs = value["lapic"];
        std::string at = where + ".lapic";
        if (!regs.is_object()) return c.fail(at, "expected an object");
        // Collected apart and moved into cpu only once each register has passed, so a failure
        // leaves cpu.lapic as it was.
        std::map<uint32_t, uint32_t> page;
        for (const auto &item : regs.items()) {
            wide offset, reg;
            if (!c.key_number(item.key(), at, 0, 0xFFF, offset)) return false;
            // Registers are 32 bits wide and offsets stay within one 4096-byte page, so the
            // highest offset accepted is 0xFFC.
            if (offset % 4 != 0) return c.fail(at, "register offset \"" + item.key() + "\" is not a multiple of 4");
            if (!c.number(item.value(), at + "." + item.key(), 0, u32_max, reg)) return false;
            // Two spellings of one offset share an entry and the later one visited wins. The
            // library walks keys in sorted order, so with both "0x20" and "32" present the value
            // of "32" stays.
            page[static_cast<uint32_t>(offset)] = static_cast<uint32_t>(reg);
        }
        cpu.lapic = std::move(page);
    }
    return true;
}

// An array of debug notes, each a line of text.
bool parse_notes(Checker &c, const json &value, const std::string &where, std::vector<std::string> &notes) {
    if (!value.is_array()) return c.fail(where, "expected an array of strings");
    for (size_t i = 0; i < value.size(); ++i) {
        std::string at = where + "[" + std::to_string(i) + "]";
        if (!value[i].is_string()) return c.fail(at, "expected a string");
        std::string text = value[i].get<std::string>();
        // The explicit length 2 puts the NUL into the search set; taken as a plain C string the
        // set would end after the newline. Empty text is refused too.
        if (text.empty() || text.find_first_of(std::string_view("\n\0", 2)) != std::string::npos)
            return c.fail(at, "expected one line of text");
        notes.push_back(std::move(text));
    }
    return true;
}

// Handles the numeric keys through a table, so a new one needs a row there and its name in the
// only_keys list.
bool parse_memory(Checker &c, const json &value, MemoryModel &memory) {
    if (!c.only_keys(value, "memory", {"pagesize", "total", "usable", "general", "dedicated", "notes"})) return false;
    if (value.contains("notes") && !parse_notes(c, value["notes"], "memory.notes", memory.notes)) return false;
    // Pairs a JSON key with a pointer to the field it fills, which lets one loop serve fields of
    // the same type.
    struct Member {
        const char *key;
        std::optional<long> MemoryModel::*field;
    };
    constexpr Member members[] = {{"pagesize", &MemoryModel::pagesize},
                                  {"total", &MemoryModel::total},
                                  {"usable", &MemoryModel::usable},
                                  {"general", &MemoryModel::general},
                                  {"dedicated", &MemoryModel::dedicated}};
    for (const Member &m : members) {
        // A missing key leaves its field untouched, so an absent number stays distinct from a
        // given zero.
        if (!value.contains(m.key)) continue;
        wide v;
        if (!c.number(value[m.key], std::string("memory.") + m.key, long_min, long_max, v)) return false;
        memory.*m.field = static_cast<long>(v);
    }
    return true;
}

// Splits the text at white space and reads each piece as one byte of one or two digits: "47 1 f8"
// gives 0x47, 0x01, 0xF8. Text with no pieces gives an empty tag and is no error.
bool parse_tag(Checker &c, const json &value, const std::string &where, std::vector<uint8_t> &tag) {
    if (!value.is_string()) return c.fail(where, "expected a string of hexadecimal bytes");
    std::string text = value.get<std::string>();
    size_t i = 0;
    while (i < text.size()) {
        if (isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && !isspace(static_cast<unsigned char>(text[i]))) ++i;
        // The prefix is added because hex_text demands one. A piece that brings its own 0x
        // therefore fails, since x is no digit.
        std::optional<wide> byte = Checker::hex_text("0x" + text.substr(start, i - start));
        // The length must be checked as well: hex_text would take "123" as 0x123, and the cast
        // below would cut it to 0x23.
        if (i - start > 2 || !byte) return c.fail(where, "\"" + text.substr(start, i - start) + "\" is not a hexadecimal byte");
        tag.push_back(static_cast<uint8_t>(*byte));
    }
    return true;
}

// Recognises a small resource tag, whose top bit is clear, with item name 2 in bits 3 to 6. The
// low three bits are the length and are ignored: 0x15 >> 3 is 2, and so is 0x16 >> 3. An empty tag
// does not count.
bool is_logical_device_tag(const std::vector<uint8_t> &tag) {
    return !tag.empty() && !(tag[0] & 0x80) && ((tag[0] >> 3) & 0x0F) == 0x2;
}

// Works in a fixed order: the tags are read first, the counts are derived from them, and explicit
// keys then replace the derived values. Moving the tags later would leave the counts at zero;
// index is the position in the nodes array.
bool parse_node(Checker &c, const json &value, const std::string &where, size_t index, PnpNodeModel &node) {
    if (!c.only_keys(value, where, {"id", "serial", "unit", "size", "resources", "devices", "tags", "registers", "active"}))
        return false;
    if (!value.contains("id")) return c.fail(where, "the key \"id\" is required");
    const json &id = value["id"];
    if (id.is_string()) {
        auto parsed = eisa_id_from_text(id.get<std::string>());
        if (!parsed) return c.fail(where + ".id", "expected three letters and four hexadecimal digits");
        node.id = *parsed;
    } else if (id.is_array() && id.size() == 4) {
        for (size_t i = 0; i < 4; ++i) {
            wide b;
            if (!c.number(id[i], where + ".id[" + std::to_string(i) + "]", 0, 255, b)) return false;
            node.id[i] = static_cast<uint8_t>(b);
        }
    } else {
        return c.fail(where + ".id", "expected a text like \"PNP0501\" or an array of 4 bytes");
    }
    if (value.contains("tags")) {
        const json &tags = value["tags"];
        if (!tags.is_array()) return c.fail(where + ".tags", "expected an array");
        for (size_t i = 0; i < tags.size(); ++i) {
            std::vector<uint8_t> tag;
            if (!parse_tag(c, tags[i], where + ".tags[" + std::to_string(i) + "]", tag)) return false;
            node.tags.push_back(std::move(tag));
        }
    }
    wide v;
    // Without a "unit" key, a node is numbered by its place in the array, from 0.
    node.unit = static_cast<int32_t>(index);
    size_t total = 0, devices = 0;
    // For the tags "15 41 d0 05 01 00" and "79 00" this gives a total of 8 bytes and one logical
    // device, with two resources counted below.
    for (const auto &tag : node.tags) {
        total += tag.size();
        devices += is_logical_device_tag(tag);
    }
    // The sums are size_t and the fields narrower, so each is capped at the largest value its
    // field takes here and cannot wrap; more than 255 devices are recorded as 255.
    node.size = static_cast<int32_t>(std::min<size_t>(total, static_cast<size_t>(i32_max)));
    node.resources = static_cast<int32_t>(std::min<size_t>(node.tags.size(), static_cast<size_t>(i32_max)));
    node.devices = static_cast<uint8_t>(std::min<size_t>(devices, 255));
    // From here on a given value wins over the derived one and is not compared with the tags, so a
    // node can describe counts that disagree with its own data. Size, unit and resources may even
    // be negative.
    if (value.contains("serial")) {
        if (!c.number(value["serial"], where + ".serial", 0, u32_max, v)) return false;
        node.serial = static_cast<uint32_t>(v);
    }
    if (value.contains("unit")) {
        if (!c.number(value["unit"], where + ".unit", i32_min, i32_max, v)) return false;
        node.unit = static_cast<int32_t>(v);
    }
    if (value.contains("size")) {
        if (!c.number(value["size"], where + ".size", i32_min, i32_max, v)) return false;
        node.size = static_cast<int32_t>(v);
    }
    if (value.contains("resources")) {
        if (!c.number(value["resources"], where + ".resources", i32_min, i32_max, v)) return false;
        node.resources = static_cast<int32_t>(v);
    }
    if (value.contains("devices")) {
        if (!c.number(value["devices"], where + ".devices", 0, 255, v)) return false;
        node.devices = static_cast<uint8_t>(v);
    }
    if (value.contains("registers")) {
        const json &devices_regs = value["registers"];
        std::string at = where + ".registers";
        if (!devices_regs.is_array()) return c.fail(at, "expected an array");
        for (size_t d = 0; d < devices_regs.size(); ++d) {
            const json &regs = devices_regs[d];
            std::string dev_at = at + "[" + std::to_string(d) + "]";
            if (regs.is_null()) {
                // A null still takes up a position, so the entries after it keep their index.
                node.registers.emplace_back(std::nullopt);
                continue;
            }
            if (!regs.is_object()) return c.fail(dev_at, "expected an object or null");
            // The block is indexed by register number directly. Registers not named stay 0, and
            // those below 0x40 always do, because the key check refuses them.
            std::array<uint8_t, 256> block{};
            for (const auto &item : regs.items()) {
                wide reg, byte;
                if (!c.key_number(item.key(), dev_at, 0x40, 0xFF, reg)) return false;
                if (!c.number(item.value(), dev_at + "." + item.key(), 0, 255, byte)) return false;
                block[static_cast<size_t>(reg)] = static_cast<uint8_t>(byte);
            }
            node.registers.emplace_back(block);
        }
    }
    // Each entry has three states: true, false, or null for no value. As with the registers, null
    // holds its place in the list.
    if (value.contains("active")) {
        const json &active = value["active"];
        std::string at = where + ".active";
        if (!active.is_array()) return c.fail(at, "expected an array");
        for (size_t d = 0; d < active.size(); ++d) {
            if (active[d].is_null())
                node.active.emplace_back(std::nullopt);
            else if (active[d].is_boolean())
                node.active.emplace_back(active[d].get<bool>());
            else
                return c.fail(at + "[" + std::to_string(d) + "]", "expected true, false or null");
        }
    }
    return true;
}

// Fills bus from the object, but puts the notes in a separate list, since the caller keeps them
// outside the bus model.
bool parse_pnp(Checker &c, const json &value, PnpModel &bus, std::vector<std::string> &notes) {
    if (!c.only_keys(value, "pnp", {"type", "node_size", "node_count", "nodes", "fail", "notes"})) return false;
    if (value.contains("notes") && !parse_notes(c, value["notes"], "pnp.notes", notes)) return false;
    if (value.contains("nodes")) {
        const json &nodes = value["nodes"];
        if (!nodes.is_array()) return c.fail("pnp.nodes", "expected an array");
        for (size_t i = 0; i < nodes.size(); ++i) {
            PnpNodeModel node;
            if (!parse_node(c, nodes[i], "pnp.nodes[" + std::to_string(i) + "]", i, node)) return false;
            bus.nodes.push_back(std::move(node));
        }
    }
    // The count follows the nodes read above unless "node_count" replaces it below, where any
    // 32-bit number is accepted even if it differs from the length of the list.
    bus.node_count = static_cast<uint32_t>(std::min<size_t>(bus.nodes.size(), 0xFFFFFFFFu));
    wide v;
    if (value.contains("type")) {
        if (!c.number(value["type"], "pnp.type", 0, u32_max, v)) return false;
        bus.type = static_cast<uint32_t>(v);
    }
    if (value.contains("node_size")) {
        if (!c.number(value["node_size"], "pnp.node_size", 0, u32_max, v)) return false;
        bus.node_size = static_cast<uint32_t>(v);
    }
    if (value.contains("node_count")) {
        if (!c.number(value["node_count"], "pnp.node_count", 0, u32_max, v)) return false;
        bus.node_count = static_cast<uint32_t>(v);
    }
    if (value.contains("fail")) {
        const json &fail = value["fail"];
        if (!fail.is_array()) return c.fail("pnp.fail", "expected an array of command names");
        for (size_t i = 0; i < fail.size(); ++i) {
            std::string at = "pnp.fail[" + std::to_string(i) + "]";
            if (!fail[i].is_string()) return c.fail(at, "expected a command name");
            std::string name = fail[i].get<std::string>();
            const pnp::CommandName *found = nullptr;
            // Names must match an entry of pnp::command_names exactly, including case. The number
            // is what gets stored, and a name listed twice is stored twice.
            for (const pnp::CommandName &command : pnp::command_names)
                if (command.name == name) found = &command;
            if (!found) return c.fail(at, "unknown command \"" + name + "\"");
            bus.failing.push_back(found->number);
        }
    }
    return true;
}

// A string of bytes: each character stands for the byte of its number.
bool byte_string(Checker &c, const json &value, const std::string &where, std::string &out) {
    if (!value.is_string()) return c.fail(where, "expected a string");
    // JSON text arrives as UTF-8, so a character from U+0080 to U+00FF takes two bytes there and
    // is folded back into one here.
    std::optional<std::string> bytes = bytes_from_text(value.get<std::string>());
    if (!bytes) return c.fail(where, "holds a character above U+00FF, which stands for no byte");
    out = std::move(*bytes);
    return true;
}

// The keys are command lines and are converted to bytes like the output texts, so the map is
// looked up by the raw bytes of a line.
bool parse_commands(Checker &c, const json &value, std::map<std::string, CommandModel> &commands) {
    if (!value.is_object()) return c.fail("commands", "expected an object");
    for (const auto &item : value.items()) {
        std::optional<std::string> line = bytes_from_text(item.key());
        // Dumping the key as JSON quotes and escapes it, which keeps the error message on one line
        // even if the key holds a newline.
        std::string where = "commands[" + json(item.key()).dump() + "]";
        if (!line) return c.fail(where, "holds a character above U+00FF, which stands for no byte");
        if (!c.only_keys(item.value(), where, {"stdout", "stderr", "status", "started"})) return false;
        CommandModel command;
        const json &record = item.value();
        if (record.contains("started")) {
            if (!record["started"].is_boolean()) return c.fail(where + ".started", "expected true or false");
            command.started = record["started"].get<bool>();
            // A command that never ran wrote nothing and has no status.
            if (!command.started && record.size() > 1)
                return c.fail(where, "a command that was not started has no stdout, stderr or status");
        }
        if (record.contains("stdout") && !byte_string(c, record["stdout"], where + ".stdout", command.out))
            return false;
        if (record.contains("stderr") && !byte_string(c, record["stderr"], where + ".stderr", command.err))
            return false;
        if (record.contains("status")) {
            wide status;
            if (!c.number(record["status"], where + ".status", 0, 255, status)) return false;
            command.status = static_cast<int>(status);
        }
        commands[*line] = std::move(command);
    }
    return true;
}

// Maps absolute paths to error numbers. A string is looked up as a name only, so a number in text
// such as "13" or "0xD" is refused; a JSON integer must lie between 1 and 4095.
bool parse_open_errors(Checker &c, const json &value, std::map<std::string, int> &errors) {
    if (!value.is_object()) return c.fail("open_errors", "expected an object");
    for (const auto &item : value.items()) {
        std::string where = "open_errors[" + json(item.key()).dump() + "]";
        if (item.key().empty() || item.key().front() != '/') return c.fail(where, "expected an absolute path");
        std::optional<int> error;
        if (item.value().is_string()) {
            error = errno_from_name(item.value().get<std::string>());
        } else if (item.value().is_number_integer()) {
            wide number;
            if (!c.number(item.value(), where, 1, 4095, number)) return false;
            error = static_cast<int>(number);
        }
        // Reached with no value both for an unknown name and for a value of another type, such as
        // true or null.
        if (!error) return c.fail(where, "expected an error name like \"EACCES\" or its number");
        // Keys are stored in normal form, so a lookup must normalize its path the same way.
        // "/a/../b" and "/b" are one entry, and the later one visited replaces the earlier.
        errors[normalize_absolute(item.key())] = *error;
    }
    return true;
}

bool parse_file_notes(Checker &c, const json &value, std::map<std::string, std::vector<std::string>> &notes) {
    if (!value.is_object()) return c.fail("file_notes", "expected an object");
    for (const auto &item : value.items()) {
        std::string where = "file_notes[" + json(item.key()).dump() + "]";
        if (item.key().empty() || item.key().front() != '/') return c.fail(where, "expected an absolute path");
        // The list is created on first use and parse_notes appends to it, so two spellings of one
        // path add their notes together, unlike open_errors, where one replaces the other.
        if (!parse_notes(c, item.value(), where, notes[normalize_absolute(item.key())])) return false;
    }
    return true;
}

}  // namespace

// Packs three capital letters into five bits each, followed by the 16-bit product number, high
// byte first. PNP0501 becomes 41 D0 05 01. Small letters are refused in the first three places but
// accepted as hexadecimal digits.
std::optional<std::array<uint8_t, 4>> eisa_id_from_text(std::string_view text) {
    if (text.size() != 7) return std::nullopt;
    for (size_t i = 0; i < 3; ++i)
        if (text[i] < 'A' || text[i] > 'Z') return std::nullopt;
    std::optional<wide> product = Checker::hex_text("0x" + std::string(text.substr(3)));
    if (!product) return std::nullopt;
    // '@' comes just before 'A', so letters count from 1 to 26 and fit five bits. In PNP0501 they
    // are 16, 14, 16: the first byte is 64 | 1 = 0x41, the second 0xC0 | 0x10 = 0xD0.
    unsigned a = static_cast<unsigned>(text[0] - '@'), b = static_cast<unsigned>(text[1] - '@'),
             c = static_cast<unsigned>(text[2] - '@');
    auto word = static_cast<unsigned>(*product);
    return std::array<uint8_t, 4>{static_cast<uint8_t>((a << 2) | (b >> 3)), static_cast<uint8_t>(((b & 7) << 5) | c),
                                  static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
}

// Turns the text into a model or into one error line, never both. The sections are read in a fixed
// order, each only while ok holds, so the first failing section decides the message. A half-filled
// model is never returned, which is why the helpers need not undo their work.
std::optional<MachineModel> parse_machine(std::string_view text, std::string &error) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception &e) {  // a syntax error, or a number beyond any range
        // The library starts its messages with a bracketed identifier; the text after "] " is what
        // a reader needs. If that mark is missing, the whole message is used.
        std::string what = e.what();
        size_t bracket = what.find("] ");
        error = bracket == std::string::npos ? what : what.substr(bracket + 2);
        return std::nullopt;
    }
    // The parser takes a NUL byte for the end of the text; whatever follows
    // the value must still be white space only.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
        std::string_view before = text.substr(0, nul);
        size_t line_start = before.rfind('\n');
        size_t column = line_start == std::string_view::npos ? nul + 1 : nul - line_start;
        size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
        error = "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
                ": unexpected NUL byte; expected end of input";
        return std::nullopt;
    }
    Checker c;
    MachineModel m;
    if (!c.only_keys(doc, "",
                     {"hostname", "time", "num_cpu", "cpus", "rdtsc", "memory", "pnp", "commands", "open_errors",
                      "file_notes"})) {
        error = c.error;
        return std::nullopt;
    }
    wide v;
    bool ok = true;
    if (doc.contains("hostname")) {
        const json &host = doc["hostname"];
        // Set for null as well, which separates a hostname given as null from one that is not
        // mentioned.
        m.hostname_given = true;
        if (host.is_string())
            m.hostname = host.get<std::string>();
        else if (!host.is_null())
            ok = c.fail("hostname", "expected a string or null");
    }
    if (ok && doc.contains("time")) {
        ok = c.number(doc["time"], "time", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), v);
        if (ok) m.time = static_cast<long long>(v);
    }
    if (ok && doc.contains("num_cpu")) {
        // Only the upper end is tied to the processor limit; zero and negative numbers are
        // accepted as values to report. The number is not compared with the length of "cpus".
        ok = c.number(doc["num_cpu"], "num_cpu", i32_min, max_num_cpu, v);
        if (ok) m.num_cpu = static_cast<long>(v);
    }
    if (ok && doc.contains("cpus")) {
        const json &cpus = doc["cpus"];
        if (!cpus.is_array() || cpus.empty()) {
            ok = c.fail("cpus", "expected an array of one or more processor objects");
        } else {
            // The given list replaces whatever processors a fresh model holds instead of adding to
            // them. An empty array was refused above, so at least one entry follows.
            m.cpus.clear();
            for (size_t i = 0; ok && i < cpus.size(); ++i) {
                CpuModel cpu;
                ok = parse_cpu(c, cpus[i], "cpus[" + std::to_string(i) + "]", cpu);
                m.cpus.push_back(std::move(cpu));
            }
        }
    }
    if (ok && doc.contains("rdtsc")) {
        const json &r = doc["rdtsc"];
        // Comparing a json value with a string is false for any other type, so a number or true
        // ends in the error branch without a type test.
        if (r == "allowed" || r == "forbidden")
            m.rdtsc_forbidden = r == "forbidden";
        else
            ok = c.fail("rdtsc", "expected \"allowed\" or \"forbidden\"");
    }
    if (ok && doc.contains("memory")) ok = parse_memory(c, doc["memory"], m.memory);
    if (ok && doc.contains("pnp")) {
        // Parsed into a local, so m.pnp is assigned only when the key is present and its whole
        // content is valid.
        PnpModel bus;
        ok = parse_pnp(c, doc["pnp"], bus, m.pnp_notes);
        if (ok) m.pnp = std::move(bus);
    }
    if (ok && doc.contains("commands")) ok = parse_commands(c, doc["commands"], m.commands);
    if (ok && doc.contains("open_errors")) ok = parse_open_errors(c, doc["open_errors"], m.open_errors);
    if (ok && doc.contains("file_notes")) ok = parse_file_notes(c, doc["file_notes"], m.file_notes);
    if (!ok) {
        error = c.error;
        return std::nullopt;
    }
    return m;
}

// Splits at slashes and drops empty pieces, so "//a//b/" gives "a" and "b". The views point into
// the storage of path, which must outlive them; "." and ".." are returned like other names.
std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        size_t start = i;
        while (i < path.size() && path[i] != '/') ++i;
        if (i > start) parts.push_back(path.substr(start, i - start));
    }
    return parts;
}

// Works on the text alone and never asks the file system, so symbolic links are not followed.
// "/a/./b/../c" becomes "/a/c"; a path that is empty or relative comes back unchanged.
std::string normalize_absolute(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::string(path);
    std::vector<std::string_view> parts;
    for (std::string_view part : path_components(path)) {
        if (part == ".") continue;
        if (part == "..") {
            // A ".." at the root has nothing to remove and is ignored, so "/../a" becomes "/a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    for (std::string_view part : parts) {
        result += '/';
        result += part;
    }
    // With no parts left, as for "/" or "/a/..", the loop adds nothing and the root has to be put
    // in by hand.
    return result.empty() ? "/" : result;
}

// Decodes UTF-8 limited to U+0000 through U+00FF, one byte per character, and is the inverse of
// text_from_bytes. A higher character, a stray continuation byte or a cut-off pair gives nullopt.
std::optional<std::string> bytes_from_text(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            bytes.push_back(static_cast<char>(lead));
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // Only leads C2 and C3 encode U+0080 to U+00FF; their low two bits become the top two
            // of the byte. C3 A9 gives 0xC0 | 0x29 = 0xE9.
            bytes.push_back(static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

// Cannot fail, as each byte value has a character. The result is valid UTF-8 and up to twice as
// long as the input, so the reserved size is only a starting point.
std::string text_from_bytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            // For a byte from 0x80 up, byte >> 6 is 2 or 3, so the lead is C2 or C3: 0xE9 becomes
            // C3 A9.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// Searches the numbers 1 to 4095 for the one whose symbolic name matches exactly, case included.
// The C library gives one name per number, so an alias such as EWOULDBLOCK, which it reports as
// EAGAIN, is not found.
std::optional<int> errno_from_name(std::string_view name) {
    for (int error = 1; error < 4096; ++error) {
        const char *known = strerrorname_np(error);
        // Numbers without a name yield a null pointer, which must be ruled out before the
        // comparison.
        if (known && name == known) return error;
    }
    return std::nullopt;
}

}  // namespace platform
