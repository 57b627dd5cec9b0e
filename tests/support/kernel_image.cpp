#include "support/kernel_image.h"

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tavotest {

namespace {

// The ELF layout of one class: header, section header and symbol records.
struct Elf32Class {
    using Ehdr = Elf32_Ehdr;
    using Shdr = Elf32_Shdr;
    using Sym = Elf32_Sym;
    static constexpr unsigned char ident_class = ELFCLASS32;
    static constexpr uint16_t machine = EM_386;
    static constexpr uint64_t max_value = 0xffffffffu;
    static Sym symbol(uint32_t name, uint64_t value) {
        Sym s{};
        s.st_name = name;
        s.st_value = static_cast<Elf32_Addr>(value);
        s.st_size = 4;
        s.st_info = ELF32_ST_INFO(STB_GLOBAL, STT_OBJECT);
        s.st_shndx = SHN_ABS;
        return s;
    }
};

struct Elf64Class {
    using Ehdr = Elf64_Ehdr;
    using Shdr = Elf64_Shdr;
    using Sym = Elf64_Sym;
    static constexpr unsigned char ident_class = ELFCLASS64;
    static constexpr uint16_t machine = EM_X86_64;
    static constexpr uint64_t max_value = UINT64_MAX;
    static Sym symbol(uint32_t name, uint64_t value) {
        Sym s{};
        s.st_name = name;
        s.st_value = value;
        s.st_size = 4;
        s.st_info = ELF64_ST_INFO(STB_GLOBAL, STT_OBJECT);
        s.st_shndx = SHN_ABS;
        return s;
    }
};

void append(std::string &out, const void *data, size_t size) {
    out.append(static_cast<const char *>(data), size);
}

void align(std::string &out, size_t to) {
    while (out.size() % to) out.push_back('\0');
}

// Sections: 0 null, 1 .symtab, 2 .strtab, 3 .shstrtab. Symbols are absolute,
// so no section of code or data is needed for the look-up to find them.
template <class C>
std::string build(const std::vector<KernelSymbol> &symbols) {
    std::string strtab(1, '\0');
    std::vector<typename C::Sym> syms(1);  // entry 0 is the null symbol
    for (const auto &s : symbols) {
        if (s.value > C::max_value) throw std::invalid_argument("symbol value too wide for the ELF class: " + s.name);
        syms.push_back(C::symbol(static_cast<uint32_t>(strtab.size()), s.value));
        strtab += s.name;
        strtab.push_back('\0');
    }
    const std::string shstrtab("\0.symtab\0.strtab\0.shstrtab\0", 27);
    constexpr uint32_t name_symtab = 1, name_strtab = 9, name_shstrtab = 17;

    std::string out(sizeof(typename C::Ehdr), '\0');
    const size_t strtab_off = out.size();
    out += strtab;
    const size_t shstrtab_off = out.size();
    out += shstrtab;
    align(out, 8);
    const size_t symtab_off = out.size();
    append(out, syms.data(), syms.size() * sizeof(typename C::Sym));
    align(out, 8);
    const size_t shdr_off = out.size();

    typename C::Shdr sh[4]{};
    sh[1].sh_name = name_symtab;
    sh[1].sh_type = SHT_SYMTAB;
    sh[1].sh_offset = symtab_off;
    sh[1].sh_size = syms.size() * sizeof(typename C::Sym);
    sh[1].sh_link = 2;
    sh[1].sh_info = 1;  // index of the first global symbol
    sh[1].sh_addralign = 8;
    sh[1].sh_entsize = sizeof(typename C::Sym);
    sh[2].sh_name = name_strtab;
    sh[2].sh_type = SHT_STRTAB;
    sh[2].sh_offset = strtab_off;
    sh[2].sh_size = strtab.size();
    sh[2].sh_addralign = 1;
    sh[3].sh_name = name_shstrtab;
    sh[3].sh_type = SHT_STRTAB;
    sh[3].sh_offset = shstrtab_off;
    sh[3].sh_size = shstrtab.size();
    sh[3].sh_addralign = 1;
    append(out, sh, sizeof sh);

    typename C::Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = C::ident_class;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_ident[EI_OSABI] = ELFOSABI_SYSV;
    eh.e_type = ET_EXEC;
    eh.e_machine = C::machine;
    eh.e_version = EV_CURRENT;
    eh.e_shoff = shdr_off;
    eh.e_ehsize = sizeof(typename C::Ehdr);
    eh.e_shentsize = sizeof(typename C::Shdr);
    eh.e_shnum = 4;
    eh.e_shstrndx = 3;
    std::memcpy(out.data(), &eh, sizeof eh);
    return out;
}

}  // namespace

void write_kernel_image(const std::string &path, const std::vector<KernelSymbol> &symbols, bool elf64) {
    const std::string image = elf64 ? build<Elf64Class>(symbols) : build<Elf32Class>(symbols);
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace tavotest
