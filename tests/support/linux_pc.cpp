// SPDX-License-Identifier: GPL-2.0-or-later
// What Linux showed of the Plug-and-Play devices of real machines, as its
// sysfs files held it.
#include "support/linux_sysfs.h"

namespace tavotest::linux_pc {

// Holds the device tables that write_pnp_devices() turns into directories: each row is a device
// name and the text of its id, options and resources files. Texts carry their own line ends, and
// an empty one still makes an empty file.
const std::vector<PnpDevice> seabios_pc = {
    {"00:00", "PNP0303\n", "", "state = active\nio 0x60-0x60\nio 0x64-0x64\nirq 1\n"},
    {"00:01", "PNP0f13\n", "", "state = active\nirq 12\n"},
    {"00:02", "PNP0700\n", "", "state = active\nio 0x3f2-0x3f5\nio 0x3f7-0x3f7\nirq 6\ndma 2\n"},
    {"00:03", "PNP0400\n", "", "state = active\nio 0x378-0x37f\nirq 7\n"},
    {"00:04", "PNP0501\n", "", "state = active\nio 0x3f8-0x3ff\nirq 4\n"},
    {"00:05", "PNP0b00\n", "", "state = active\nio 0x70-0x77\nirq 8\n"},
};

// Here the serial port lists its irq before its io range, unlike the table above, so both line
// orders occur.
const std::vector<PnpDevice> microvm = {
    {"00:00", "PNP0501\n", "", "state = active\nirq 26\nio 0x3f8-0x3ff\n"},
    {"00:01", "PNP0303\n", "", "state = active\nio 0x60-0x60\nio 0x64-0x64\nirq 27\n"},
};

// The resources match the second choice: base 0x2f8 with size 0x8 covers 0x2f8-0x2ff, on irq 3.
const std::vector<PnpDevice> options_example = {
    {"00:07", "PNP0501\n",
     "Dependent: 01 - Priority preferred\n"
     "   port 0x3f8-0x3f8, align 0x7, size 0x8, 16-bit address decoding\n"
     "   irq 4 High-Edge\n"
     "Dependent: 02 - Priority acceptable\n"
     "   port 0x2f8-0x2f8, align 0x7, size 0x8, 16-bit address decoding\n"
     "   irq 3 High-Edge\n"
     "Dependent: 03 - Priority functional\n"
     "   port 0x100-0x3f8, align 0x7, size 0x8, 16-bit address decoding\n"
     "   irq 3,4,5,7,10,11,12 High-Edge\n",
     "state = active\nio 0x2f8-0x2ff\nirq 3\n"},
};

}  // namespace tavotest::linux_pc
