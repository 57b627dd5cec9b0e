// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/kernel_image.h"

#include <gelf.h>
#include <libelf.h>

#include <cstring>
#include <memory>
#include <optional>

namespace platform {
namespace {

struct ElfCloser {
    void operator()(Elf *elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfCloser>;

// The symbol table to read: the first full one, else the last dynamic one.
Elf_Scn *symbol_section(Elf *elf, GElf_Shdr &header) {
    Elf_Scn *chosen = nullptr;
    GElf_Shdr chosen_header{};
    for (Elf_Scn *scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr h;
        if (!gelf_getshdr(scn, &h)) return nullptr;
        if (h.sh_type == SHT_SYMTAB) {
            header = h;
            return scn;
        }
        if (h.sh_type == SHT_DYNSYM) {
            chosen = scn;
            chosen_header = h;
        }
    }
    header = chosen_header;
    return chosen;
}

// The value of the last symbol named name (0 when none is), or nothing when
// the table cannot be read in full: a table with a broken entry or name is
// not trusted for any symbol.
std::optional<uint64_t> table_value(Elf *elf, Elf_Scn *scn, const GElf_Shdr &header, const char *name) {
    Elf_Data *data = elf_getdata(scn, nullptr);
    size_t entry = gelf_fsize(elf, ELF_T_SYM, 1, EV_CURRENT);
    if (!data || entry == 0) return std::nullopt;
    size_t count = data->d_size / entry;
    uint64_t value = 0;
    // Entry 0, the reserved null symbol, is read like the others.
    for (size_t i = 0; i < count; ++i) {
        GElf_Sym symbol;
        if (!gelf_getsym(data, static_cast<int>(i), &symbol)) return std::nullopt;
        const char *text = elf_strptr(elf, header.sh_link, symbol.st_name);
        if (!text) return std::nullopt;
        if (strcmp(text, name) == 0) value = symbol.st_value;
    }
    return value;
}

}  // namespace

int elf_symbol(int fd, const char *name, uint64_t *value) {
    if (fd < 0 || !name || !*name || elf_version(EV_CURRENT) == EV_NONE) return -1;
    // Read, not mapped: a file cut short while it is read gives an error, not a fault.
    ElfHandle elf(elf_begin(fd, ELF_C_READ, nullptr));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) return -1;
    GElf_Shdr header;
    Elf_Scn *scn = symbol_section(elf.get(), header);
    if (!scn) return -1;
    std::optional<uint64_t> found = table_value(elf.get(), scn, header, name);
    if (!found || *found == 0) return -1;
    *value = *found;
    return 0;
}

}  // namespace platform
