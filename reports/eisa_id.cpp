// SPDX-License-Identifier: GPL-2.0-or-later
#include "reports/eisa_id.h"

#include "common/settings.h"
#include "data/eisa_data.h"

namespace {

// Turns a four-byte compressed ID into a letter key, a file name and a labelled text block. Both
// texts live in static buffers, and PnPvendorID holds a pointer into one of them while it prints.
char key_buffer[4];
char cfg_buffer[13];

}  // namespace

const char *eisa_vendor_key(eisa_id id) {
    // Each 5-bit code gets 0x40 added, so 1 becomes 'A'. Bytes 0x41 0xD0 hold 16, 14 and 16, which
    // give "PNP".
    key_buffer[0] = static_cast<char>(((id[0] >> 2) & 0x1f) | 0x40);
    key_buffer[1] = static_cast<char>((((id[0] & 0x03) << 3) | (id[1] >> 5)) | 0x40);
    key_buffer[2] = static_cast<char>((id[1] & 0x1f) | 0x40);
    key_buffer[3] = '\0';
    return key_buffer;
}

const char *eisa_cfg_name(eisa_id id) {
    // One "!", three letters, four digits, ".CFG" and the NUL fill the 13 bytes exactly.
    snprintf(cfg_buffer, sizeof cfg_buffer, "!%s%02X%02X.CFG", eisa_vendor_key(id), id[2], id[3]);
    return cfg_buffer;
}

void PnPvendorID(FILE *file, const char *indent, eisa_id id) {
    if (verbose) {
        unsigned long value = static_cast<unsigned long>(id[0]) | static_cast<unsigned long>(id[1]) << 8 |
                              static_cast<unsigned long>(id[2]) << 16 | static_cast<unsigned long>(id[3]) << 24;
        fprintf(file, "%sID:               0x%02x 0x%02x 0x%02x 0x%02x   0x%8.8lx\n", indent, id[0], id[1], id[2],
                id[3], value);
    }
    fprintf(file, "%sCfg file:         %s\n", indent, eisa_cfg_name(id));
    const char *key = eisa_vendor_key(id);
    const char *vendor = eisa_vendor_name(key);
    fprintf(file, "%sVendor:           %s\n", indent, vendor ? vendor : key);
    fprintf(file, "%sProduct:          ", indent);
    uint16_t word = eisa_product_word(id);
    if (const char *product = eisa_product_name(key, word)) {
        fprintf(file, "%s\n", product);
    } else {
        // The shift drops the revision: word 0x0A03 prints as 0x0a0.
        fprintf(file, "0x%03x\n", word >> 4u);
    }
}
