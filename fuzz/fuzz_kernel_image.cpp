// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel image: the symbol look-up reads whatever ELF file it is given,
// and the variables it names are read from kernel memory. The reader of
// the symbol table answers as libelf's nlist() does on the same file.
#include <fcntl.h>
#include <nlist.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/kernel_symbols.h"
#include "common/settings.h"
#include "platform/kernel_image.h"
#include "support.h"

namespace {

void same_as_nlist(const char *name) {
    std::string path = fuzz::image_root() + "/unix";
    struct nlist entries[2];
    memset(entries, 0, sizeof entries);
    entries[0].n_name = const_cast<char *>(name);
    nlist(path.c_str(), entries);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint64_t value = 0;
    int found = platform::elf_symbol(fd, name, &value);
    ::close(fd);
    if ((found == 0) != (entries[0].n_value != 0)) __builtin_trap();
    if (found == 0 && value != static_cast<uint64_t>(entries[0].n_value)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::take_options({});
    debug = 1;
    fuzz::reset_image();
    fuzz::write_image_file("unix", data, size);
    // Kernel memory where the seeds' symbols point.
    const uint8_t value[4] = {0x80, 0x3a, 0x00, 0xf0};
    fuzz::write_image_file("dev/kmem", value, sizeof value, 0x3010);
    fuzz::use_image();
    KernelName = nullptr;
    uint32_t address = 0, v = 0;
    (void)get_kaddr("mpswp", &address);
    (void)read_kvar_d("PnP_BIOS_entry", &v);
    (void)is_mp_kernel();
    same_as_nlist("mpswp");
    same_as_nlist("PnP_BIOS_entry");
    return 0;
}
