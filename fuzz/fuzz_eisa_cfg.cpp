// SPDX-License-Identifier: GPL-2.0-or-later
// eisa.cfg: the loader and both look-ups, on whatever text the file holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/settings.h"
#include "data/eisa_data.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text = fuzz::take_options({reinterpret_cast<const char *>(data), size});
    fuzz::reset_image();
    fuzz::write_image_file("usr/lib/tavo/eisa.cfg", text);
    fuzz::use_image();
    reset_eisa_data();
    lib_dir = "/usr/lib/tavo";
    if (load_eisa_data() != 0) __builtin_trap();  // only exhausted memory may fail a load

    // Every key and product the file named is found again, and the first
    // record of a key answers for it.
    for (size_t v = 0; v < eisa_vendor_count(); ++v) {
        const EisaVendor vendor = eisa_vendor(v);
        if (eisa_vendor_name(vendor.key) != vendor.name) __builtin_trap();
        for (size_t p = vendor.first_product; p < vendor.first_product + vendor.product_count; ++p)
            if (eisa_product_name(vendor.key, eisa_product(p).id) != eisa_product(p).name) __builtin_trap();
    }
    // Keys that are not in the list, the empty one included.
    (void)eisa_vendor_name("");
    (void)eisa_product_name("", 0);
    (void)eisa_vendor_name("@@@");
    (void)eisa_product_name("ZZZ", 0xffff);
    lib_dir = nullptr;
    return 0;
}
