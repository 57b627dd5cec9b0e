// The kernel image: the symbol look-up reads whatever ELF file it is given,
// and the variables it names are read from kernel memory.
#include <cstddef>
#include <cstdint>

#include "common/kernel_symbols.h"
#include "common/settings.h"
#include "support.h"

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
    return 0;
}
