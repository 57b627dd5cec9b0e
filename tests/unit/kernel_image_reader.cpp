// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel image's symbol table as the look-up reads it: which table,
// which of several equal names, and which faults make the whole table
// untrusted.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel_image.h"
#include "support/image.h"

namespace {

// One section to be placed in the test file. Its number is its place in the given list plus 2,
// because the null section and the string table come first.
struct Section {
    uint32_t type;
    std::string data;
    // For a symbol table this is the number of the section with its names, normally 1.
    uint32_t link = 0;
};

// Returns the raw bytes of one table entry, so that entries can be joined with + into a table. The
// name is an offset into "\0a\0b\0": 1 gives "a", 3 gives "b" and 0 the empty name.
std::string symbol(uint32_t name, uint32_t value, uint16_t section = SHN_ABS) {
    Elf32_Sym s{};
    s.st_name = name;
    s.st_value = value;
    s.st_size = 4;
    s.st_info = ELF32_ST_INFO(STB_GLOBAL, STT_OBJECT);
    s.st_shndx = section;
    return std::string(reinterpret_cast<const char *>(&s), sizeof s);
}

// A 32-bit ELF file: the header, the sections' data, their headers. The
// string table "\0a\0b\0" is section 1; the given sections follow.
std::string elf_file(const std::vector<Section> &given) {
    // The explicit length is needed because the string starts with a NUL and would otherwise be
    // empty.
    std::vector<Section> sections = {{SHT_NULL, ""}, {SHT_STRTAB, std::string("\0a\0b\0", 5)}};
    sections.insert(sections.end(), given.begin(), given.end());
    std::string body;
    std::vector<Elf32_Shdr> headers;
    for (const Section &s : sections) {
        Elf32_Shdr h{};
        h.sh_type = s.type;
        // The offset is taken before the data is appended to the body. With a 52-byte file header
        // the strings start at 52 and the first given section at 52 + 5 = 57; nothing is padded.
        h.sh_offset = s.data.empty() ? 0 : static_cast<Elf32_Off>(sizeof(Elf32_Ehdr) + body.size());
        h.sh_size = static_cast<Elf32_Word>(s.data.size());
        h.sh_link = s.link;
        h.sh_addralign = 4;
        h.sh_entsize = s.type == SHT_SYMTAB || s.type == SHT_DYNSYM ? sizeof(Elf32_Sym) : 0;
        headers.push_back(h);
        body += s.data;
    }
    Elf32_Ehdr e{};
    memcpy(e.e_ident, ELFMAG, SELFMAG);
    e.e_ident[EI_CLASS] = ELFCLASS32;
    e.e_ident[EI_DATA] = ELFDATA2LSB;
    e.e_ident[EI_VERSION] = EV_CURRENT;
    e.e_type = ET_EXEC;
    e.e_machine = EM_386;
    e.e_version = EV_CURRENT;
    e.e_ehsize = sizeof e;
    e.e_shentsize = sizeof(Elf32_Shdr);
    e.e_shnum = static_cast<Elf32_Half>(headers.size());
    // The section headers follow the body, so this is only right once all data has been added. The
    // sections have no names, as e_shstrndx stays 0; the look-up has to find tables by their type.
    e.e_shoff = static_cast<Elf32_Off>(sizeof e + body.size());
    std::string file(reinterpret_cast<const char *>(&e), sizeof e);
    file += body;
    for (const Elf32_Shdr &h : headers) file.append(reinterpret_cast<const char *>(&h), sizeof h);
    return file;
}

const std::string null_symbol = symbol(0, 0, SHN_UNDEF);

TEST(KernelImageReader, SymbolTableAsLibelfNlistReadsIt) {
    struct Case {
        const char *what;
        std::string file;
        uint64_t value;  // 0: not found
    };
    // All cases look for "a". In the fault cases, offset 99 lies outside the five bytes of
    // strings, link 2 is the symbol table itself rather than a string table, and link 7 is past
    // the last section, which is number 2. A good entry for "a" is present in each of these and
    // must still not be returned.
    const Case cases[] = {
        {"one symbol", elf_file({{SHT_SYMTAB, null_symbol + symbol(1, 0x100), 1}}), 0x100},
        {"the other name", elf_file({{SHT_SYMTAB, null_symbol + symbol(3, 0x100), 1}}), 0},
        {"the last of equal names", elf_file({{SHT_SYMTAB, null_symbol + symbol(1, 0x100) + symbol(1, 0x200), 1}}), 0x200},
        {"the last even when 0", elf_file({{SHT_SYMTAB, null_symbol + symbol(1, 0x100) + symbol(1, 0), 1}}), 0},
        {"an undefined symbol's value", elf_file({{SHT_SYMTAB, null_symbol + symbol(1, 0x100, SHN_UNDEF), 1}}), 0x100},
        {"the first full table",
         elf_file({{SHT_SYMTAB, null_symbol + symbol(1, 0x100), 1}, {SHT_SYMTAB, null_symbol + symbol(1, 0x200), 1}}), 0x100},
        {"a full table before a dynamic one",
         elf_file({{SHT_DYNSYM, null_symbol + symbol(1, 0x100), 1}, {SHT_SYMTAB, null_symbol + symbol(1, 0x200), 1}}), 0x200},
        {"the last dynamic table without a full one",
         elf_file({{SHT_DYNSYM, null_symbol + symbol(1, 0x100), 1}, {SHT_DYNSYM, null_symbol + symbol(1, 0x200), 1}}), 0x200},
        {"a full table without the name hides a dynamic one",
         elf_file({{SHT_SYMTAB, null_symbol, 1}, {SHT_DYNSYM, null_symbol + symbol(1, 0x200), 1}}), 0},
        {"no table", elf_file({}), 0},
        // A table with a name it cannot show is not trusted for any symbol.
        {"a name outside the strings", elf_file({{SHT_SYMTAB, null_symbol + symbol(1, 0x100) + symbol(99, 0x200), 1}}), 0},
        {"the null symbol's name outside the strings", elf_file({{SHT_SYMTAB, symbol(0x400, 0, SHN_UNDEF) + symbol(1, 0x100), 1}}), 0},
        {"strings in a section that holds none", elf_file({{SHT_SYMTAB, null_symbol + symbol(1, 0x100), 2}}), 0},
        {"strings in a section that is not there", elf_file({{SHT_SYMTAB, null_symbol + symbol(1, 0x100), 7}}), 0},
        {"a table cut inside an entry", elf_file({{SHT_SYMTAB, null_symbol + symbol(1, 0x100) + "\1\2\3", 1}}), 0},
        {"no ELF file", "!<arch>\n", 0},
        {"an empty file", "", 0},
    };
    tavotest::TempDir dir;
    for (const Case &c : cases) {
        dir.write_file("unix", c.file);
        int fd = ::open((dir / "unix").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        uint64_t value = 0;
        int found = platform::elf_symbol(fd, "a", &value);
        ::close(fd);
        // A symbol whose value is 0 counts as not found, so both cases expect -1.
        EXPECT_EQ(found, c.value ? 0 : -1) << c.what;
        // The value is compared only after a successful look-up; what a failed one leaves in it is
        // not tested.
        EXPECT_EQ(found == 0 ? value : 0, c.value) << c.what;
    }
    // With no open file the look-up must fail before it stores a result, since the pointer is
    // null.
    EXPECT_EQ(platform::elf_symbol(-1, "a", nullptr), -1);
}

}  // namespace
