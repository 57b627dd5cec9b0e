// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/image/writer.h"

#include <elf.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/pnp.h"

namespace platform {
namespace {

// A JSON string of UTF-8 text; every character beyond ASCII escaped, so the
// file reads the same in any terminal.
std::string json_string(const std::string &text) {
    // The replace handler turns bytes that are not valid UTF-8 into U+FFFD, where the library's
    // default would throw. The -1 keeps the result on one line.
    return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// The quotes are part of the result, since JSON has no hexadecimal numbers. digits is a minimum
// width filled with zeros, and a longer value is not cut: hex(0x1f, 8) gives "0x0000001f".
std::string hex(uint64_t value, int digits) {
    char text[32];
    snprintf(text, sizeof text, "\"0x%0*llx\"", digits, static_cast<unsigned long long>(value));
    return text;
}

// Unpadded, so 0 gives "0x0". The result is already quoted, so callers put ": " after it
// themselves; member() would escape the quotes a second time.
std::string key_hex(uint64_t value) {
    char text[32];
    snprintf(text, sizeof text, "\"0x%llx\"", static_cast<unsigned long long>(value));
    return text;
}

// Members joined as an object, one a line at the given indent.
std::string object(const std::vector<std::string> &members, const std::string &indent) {
    if (members.empty()) return "{}";
    // The opening brace gets no indent because it follows a key or an indent already written.
    // indent is that of the line the object starts on: members stand two spaces deeper and the
    // closing brace returns to it, so a nested call must pass its parent's indent plus two.
    std::string text = "{\n";
    for (size_t i = 0; i < members.size(); ++i)
        text += indent + "  " + members[i] + (i + 1 < members.size() ? ",\n" : "\n");
    return text + indent + "}";
}

std::string array(const std::vector<std::string> &items, const std::string &indent) {
    if (items.empty()) return "[]";
    std::string text = "[\n";
    for (size_t i = 0; i < items.size(); ++i)
        text += indent + "  " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    return text + indent + "]";
}

// For small objects that stay on one line; no members gives "{}".
std::string inline_object(const std::vector<std::string> &members) {
    std::string text = "{";
    for (size_t i = 0; i < members.size(); ++i) text += (i ? ", " : "") + members[i];
    return text + "}";
}

// Only the key is escaped. The value goes in as it is, so it must already be JSON text, such as
// the result of json_string, hex or object.
std::string member(const std::string &key, const std::string &value) { return json_string(key) + ": " + value; }

std::string cpu_text(const CpuModel &cpu) {
    std::vector<std::string> members;
    // Zero is the model's default and is left out, while cpuid below is written even when it has
    // no leaves.
    if (cpu.tsc_hz) members.push_back(member("tsc_hz", std::to_string(cpu.tsc_hz)));
    std::vector<std::string> leaves;
    for (const auto &[leaf, regs] : cpu.cpuid)
        leaves.push_back(key_hex(leaf) + ": [" + hex(regs[0], 8) + ", " + hex(regs[1], 8) + ", " + hex(regs[2], 8) +
                         ", " + hex(regs[3], 8) + "]");
    members.push_back(member("cpuid", object(leaves, "      ")));
    // An lapic that is present but holds no registers is written as "{}", which keeps it apart
    // from one that is absent.
    if (cpu.lapic) {
        std::vector<std::string> regs;
        for (const auto &[offset, value] : *cpu.lapic) regs.push_back(key_hex(offset) + ": " + hex(value, 8));
        members.push_back(member("lapic", object(regs, "      ")));
    }
    return object(members, "    ");
}

std::string notes_text(const std::vector<std::string> &notes) {
    std::string text = "[";
    for (size_t i = 0; i < notes.size(); ++i) text += (i ? ", " : "") + json_string(notes[i]);
    return text + "]";
}

std::string memory_text(const MemoryModel &memory) {
    std::vector<std::string> members;
    const std::pair<const char *, const std::optional<long> *> counts[] = {
        {"pagesize", &memory.pagesize}, {"total", &memory.total},         {"usable", &memory.usable},
        {"general", &memory.general},   {"dedicated", &memory.dedicated},
    };
    // The first star reaches the optional and tests whether the count is set, not whether it is
    // nonzero, so a count of 0 is still written.
    for (const auto &[key, value] : counts)
        if (*value) members.push_back(member(key, std::to_string(**value)));
    if (!memory.notes.empty()) members.push_back(member("notes", notes_text(memory.notes)));
    return inline_object(members);
}

// The ID as its text where the text says exactly these bytes.
std::string node_id_text(const std::array<uint8_t, 4> &id) {
    // The first two bytes, high byte first, hold three letters of five bits each, with 1 standing
    // for 'A'. For 41 D0 05 01, packed is 0x41D0, which splits into 16, 14, 16, or "PNP"; the last
    // two bytes add "0501".
    unsigned packed = static_cast<unsigned>(id[0]) << 8 | id[1];
    char text[8];
    text[0] = static_cast<char>('@' + ((packed >> 10) & 0x1F));
    text[1] = static_cast<char>('@' + ((packed >> 5) & 0x1F));
    text[2] = static_cast<char>('@' + (packed & 0x1F));
    snprintf(text + 3, sizeof text - 3, "%02X%02X", id[2], id[3]);
    // Bit 15 of packed is in none of the letters, so C1 D0 05 01 also spells "PNP0501". Parsing
    // the text back and comparing tells such IDs apart; one that does not come back the same, or
    // does not parse, is written as four decimal numbers.
    if (eisa_id_from_text(std::string_view(text, 7)) == id) return json_string(std::string(text, 7));
    return "[" + std::to_string(id[0]) + ", " + std::to_string(id[1]) + ", " + std::to_string(id[2]) + ", " +
           std::to_string(id[3]) + "]";
}

// Two hex digits a byte with single spaces between, so the bytes 0x79 0x00 give "79 00". The
// buffer just holds a space, two digits and the terminator.
std::string tag_text(const std::vector<uint8_t> &tag) {
    std::string text;
    char byte[4];
    for (uint8_t b : tag) {
        snprintf(byte, sizeof byte, "%s%02x", text.empty() ? "" : " ", b);
        text += byte;
    }
    return json_string(text);
}

std::string node_text(const PnpNodeModel &node) {
    std::vector<std::string> members = {
        member("id", node_id_text(node.id)),
        member("serial", hex(node.serial, 8)),
        member("unit", std::to_string(node.unit)),
        member("size", std::to_string(node.size)),
        member("resources", std::to_string(node.resources)),
        member("devices", std::to_string(node.devices)),
    };
    std::vector<std::string> tags;
    for (const auto &tag : node.tags) tags.push_back(tag_text(tag));
    members.push_back(member("tags", array(tags, "        ")));
    if (!node.registers.empty()) {
        std::vector<std::string> devices;
        for (const auto &regs : node.registers) {
            // A device without registers still takes its place as null, because the position in
            // the list is what ties an entry to its device.
            if (!regs) {
                devices.push_back("null");
                continue;
            }
            std::vector<std::string> set;
            // Only registers from 0x40 up that are not zero are listed. A device whose registers
            // there are all zero therefore gives "{}", which is not the same as null.
            for (size_t reg = 0x40; reg < regs->size(); ++reg)
                if ((*regs)[reg]) set.push_back(key_hex(reg) + ": " + hex((*regs)[reg], 2));
            devices.push_back(inline_object(set));
        }
        members.push_back(member("registers", array(devices, "        ")));
    }
    if (!node.active.empty()) {
        std::string flags = "[";
        // Three states for each device: null when nothing is set, else true or false. The optional
        // must be tested before the second star reads its value.
        for (size_t d = 0; d < node.active.size(); ++d)
            flags += std::string(d ? ", " : "") + (!node.active[d] ? "null" : *node.active[d] ? "true" : "false");
        members.push_back(member("active", flags + "]"));
    }
    return object(members, "      ");
}

std::string pnp_text(const PnpModel &bus, const std::vector<std::string> &notes) {
    std::vector<std::string> members = {
        member("type", std::to_string(bus.type)),
        member("node_size", std::to_string(bus.node_size)),
        member("node_count", std::to_string(bus.node_count)),
    };
    std::vector<std::string> nodes;
    for (const auto &node : bus.nodes) nodes.push_back(node_text(node));
    members.push_back(member("nodes", array(nodes, "    ")));
    if (!bus.failing.empty()) {
        std::string names;
        // The model holds command numbers and the file holds names, so each number is looked up in
        // pnp::command_names; a number without an entry there adds nothing to the list.
        for (unsigned long command : bus.failing)
            for (const pnp::CommandName &known : pnp::command_names)
                if (known.number == command)
                    names += (names.empty() ? "" : ", ") + json_string(std::string(known.name));
        members.push_back(member("fail", "[" + names + "]"));
    }
    if (!notes.empty()) members.push_back(member("notes", notes_text(notes)));
    return object(members, "  ");
}

std::string commands_text(const std::map<std::string, CommandModel> &commands) {
    std::vector<std::string> members;
    for (const auto &[line, command] : commands)
        members.push_back(json_string(text_from_bytes(line)) + ": " +
                          (command.started ? inline_object({member("stdout", json_string(text_from_bytes(command.out))),
                                                            member("stderr", json_string(text_from_bytes(command.err))),
                                                            member("status", std::to_string(command.status))})
                                           : inline_object({member("started", "false")})));
    return object(members, "  ");
}

std::string open_errors_text(const std::map<std::string, int> &errors) {
    std::vector<std::string> members;
    for (const auto &[path, error] : errors) {
        // strerrorname_np returns null for a number it has no name for; the number itself is
        // written then.
        const char *name = strerrorname_np(error);
        members.push_back(member(path, name ? json_string(name) : std::to_string(error)));
    }
    return object(members, "  ");
}

}  // namespace

std::string machine_json_text(const MachineModel &machine) {
    std::vector<std::string> members;
    // Three cases: not given leaves the member out, given without a value writes null, and
    // otherwise the name is written.
    if (machine.hostname_given)
        members.push_back(member("hostname", machine.hostname ? json_string(*machine.hostname) : "null"));
    if (machine.time) members.push_back(member("time", std::to_string(*machine.time)));
    if (machine.num_cpu) members.push_back(member("num_cpu", std::to_string(*machine.num_cpu)));
    // rdtsc, memory and cpus are written even when they hold their defaults; the other members
    // appear only when set or not empty.
    members.push_back(member("rdtsc", machine.rdtsc_forbidden ? "\"forbidden\"" : "\"allowed\""));
    members.push_back(member("memory", memory_text(machine.memory)));
    std::vector<std::string> cpus;
    for (const auto &cpu : machine.cpus) cpus.push_back(cpu_text(cpu));
    members.push_back(member("cpus", array(cpus, "  ")));
    // The bus notes go inside the pnp object, so they are written only together with a bus.
    if (machine.pnp) members.push_back(member("pnp", pnp_text(*machine.pnp, machine.pnp_notes)));
    if (!machine.open_errors.empty()) members.push_back(member("open_errors", open_errors_text(machine.open_errors)));
    if (!machine.commands.empty()) members.push_back(member("commands", commands_text(machine.commands)));
    if (!machine.file_notes.empty()) {
        std::vector<std::string> files;
        for (const auto &[path, notes] : machine.file_notes) files.push_back(member(path, notes_text(notes)));
        members.push_back(member("file_notes", object(files, "  ")));
    }
    return object(members, "") + "\n";
}

namespace {

// What elf_file needs to know of the 32-bit format: the record types, the class and machine for
// the header, and how to fill a symbol. Elf64Layout offers the same names, so one template writes
// both.
struct Elf32Layout {
    using Ehdr = Elf32_Ehdr;
    using Shdr = Elf32_Shdr;
    using Sym = Elf32_Sym;
    static constexpr unsigned char ident_class = ELFCLASS32;
    static constexpr uint16_t machine = EM_386;
    static Sym symbol(uint32_t name, uint64_t value) {
        Sym s{};
        s.st_name = name;
        // Keeps the low 32 bits only. ElfClass::fit avoids a loss here by choosing the 64-bit
        // layout as soon as one value needs it.
        s.st_value = static_cast<Elf32_Addr>(value);
        s.st_info = ELF32_ST_INFO(STB_GLOBAL, STT_OBJECT);
        s.st_shndx = SHN_ABS;
        return s;
    }
};

struct Elf64Layout {
    using Ehdr = Elf64_Ehdr;
    using Shdr = Elf64_Shdr;
    using Sym = Elf64_Sym;
    static constexpr unsigned char ident_class = ELFCLASS64;
    static constexpr uint16_t machine = EM_X86_64;
    static Sym symbol(uint32_t name, uint64_t value) {
        Sym s{};
        s.st_name = name;
        s.st_value = value;
        s.st_info = ELF64_ST_INFO(STB_GLOBAL, STT_OBJECT);
        s.st_shndx = SHN_ABS;
        return s;
    }
};

// Copies the objects' memory as it stands, so the byte order is the host's and has to agree with
// the ELFDATA2LSB set in the header. With a count above 1, value must be the first element of an
// array at least that long.
template <typename T>
void append(std::string &out, const T &value, size_t count = 1) {
    out.append(reinterpret_cast<const char *>(&value), sizeof(T) * count);
}

// Offsets count from the start of out, which is also the start of the file. A size that is already
// a multiple gets no padding.
void align(std::string &out, size_t to) {
    while (out.size() % to) out.push_back('\0');
}

// Sections: 0 null, 1 .symtab, 2 .strtab, 3 .shstrtab. Absolute symbols
// need no section of their own for a look-up to find them.
template <typename L>
std::string elf_file(std::span<const KernelSymbol> symbols) {
    // The leading NUL makes offset 0 the empty name, which the null symbol uses.
    std::string strtab(1, '\0');
    std::vector<typename L::Sym> syms(1);  // entry 0 is the null symbol
    for (const auto &[name, value] : symbols) {
        // The name's offset is the table's size before the name is added, so this must come before
        // the append. With "jiffies" first, it gets offset 1 and the next name gets 1 + 7 + 1 = 9.
        syms.push_back(L::symbol(static_cast<uint32_t>(strtab.size()), value));
        strtab += name;
        strtab.push_back('\0');
    }
    // The length is given because the literal contains NULs and would otherwise end at the first.
    // The section names start at 1, 9 and 17, the values set as sh_name below; changing a name
    // here means changing those too.
    const std::string shstrtab("\0.symtab\0.strtab\0.shstrtab\0", 27);
    // Room for the header, which is filled in last, once the offset of the section table is known.
    std::string out(sizeof(typename L::Ehdr), '\0');
    const size_t strtab_offset = out.size();
    out += strtab;
    const size_t shstrtab_offset = out.size();
    out += shstrtab;
    // Without symbols, the 64-bit file has 64 + 1 + 27 = 92 bytes here and is padded to 96. The
    // one null symbol of 24 bytes then puts the section table at 120.
    align(out, 8);
    const size_t symtab_offset = out.size();
    append(out, syms[0], syms.size());
    align(out, 8);
    const size_t section_offset = out.size();

    typename L::Shdr sections[4]{};
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_SYMTAB;
    sections[1].sh_offset = symtab_offset;
    sections[1].sh_size = syms.size() * sizeof(typename L::Sym);
    // Index of the section that holds the symbols' names, .strtab.
    sections[1].sh_link = 2;
    sections[1].sh_info = 1;  // the first global symbol
    sections[1].sh_addralign = 8;
    sections[1].sh_entsize = sizeof(typename L::Sym);
    sections[2].sh_name = 9;
    sections[2].sh_type = SHT_STRTAB;
    sections[2].sh_offset = strtab_offset;
    sections[2].sh_size = strtab.size();
    sections[2].sh_addralign = 1;
    sections[3].sh_name = 17;
    sections[3].sh_type = SHT_STRTAB;
    sections[3].sh_offset = shstrtab_offset;
    sections[3].sh_size = shstrtab.size();
    sections[3].sh_addralign = 1;
    // sections[0] stays all zero, as the format requires of the null section.
    append(out, sections[0], 4);

    typename L::Ehdr header{};
    memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = L::ident_class;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_ident[EI_OSABI] = ELFOSABI_SYSV;
    header.e_type = ET_EXEC;
    header.e_machine = L::machine;
    header.e_version = EV_CURRENT;
    // The program header fields and the entry point stay zero: the file carries a symbol table and
    // nothing to load.
    header.e_shoff = section_offset;
    header.e_ehsize = sizeof(typename L::Ehdr);
    header.e_shentsize = sizeof(typename L::Shdr);
    header.e_shnum = 4;
    // Index of .shstrtab, where the sh_name offsets are looked up.
    header.e_shstrndx = 3;
    memcpy(out.data(), &header, sizeof header);
    return out;
}

}  // namespace

// With fit, a single value such as 0xffffffff81000000 makes the whole file 64-bit. If all values
// fit in 32 bits, or there are none, elf_class stays fit and the last line takes the 32-bit
// layout.
std::string kernel_image_bytes(std::span<const KernelSymbol> symbols, ElfClass elf_class) {
    if (elf_class == ElfClass::fit)
        for (const auto &[name, value] : symbols)
            if (value > 0xFFFFFFFFu) elf_class = ElfClass::elf64;
    return elf_class == ElfClass::elf64 ? elf_file<Elf64Layout>(symbols) : elf_file<Elf32Layout>(symbols);
}

// The map hands over its symbols sorted by name, so the same map gives the same bytes.
std::string kernel_image_bytes(const std::map<std::string, uint64_t> &symbols) {
    std::vector<KernelSymbol> listed;
    for (const auto &[name, value] : symbols) listed.push_back({name, value});
    return kernel_image_bytes(listed, ElfClass::fit);
}

}  // namespace platform
