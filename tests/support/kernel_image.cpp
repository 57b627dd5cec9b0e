// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/kernel_image.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/image/writer.h"

namespace fs = std::filesystem;

namespace tavotest {

// Turns a test's symbol list into ELF bytes with the platform's image writer and stores them at
// the path, replacing an earlier file.
void write_kernel_image(const std::string &path, const std::vector<KernelSymbol> &symbols, bool elf64) {
    std::vector<platform::KernelSymbol> listed;
    for (const KernelSymbol &s : symbols) {
        // 0xFFFFFFFF is the largest value the 32-bit class holds. 0x100000000 is refused here,
        // before a directory or file is made.
        if (!elf64 && s.value > 0xFFFFFFFFu)
            throw std::invalid_argument("symbol value too wide for the ELF class: " + s.name);
        listed.push_back({s.name, s.value});
    }
    const std::string image =
        platform::kernel_image_bytes(listed, elf64 ? platform::ElfClass::elf64 : platform::ElfClass::elf32);
    fs::path p(path);
    // A bare file name has no parent to create.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace tavotest
