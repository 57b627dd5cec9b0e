// SPDX-License-Identifier: GPL-2.0-or-later
// The EISA report: the system-board signature and the slot identification
// ports.
#include "reports/eisa.h"

#include "common/hardware.h"
#include "common/output.h"
#include "data/eisa_data.h"
#include "reports/reports.h"

const char *const callme_eisa[] = {"eisa", "eisa_bus", "eisa_buss", nullptr};
const char short_help_eisa[] = "Info on EISA bus devices";

namespace {

constexpr uint32_t mb_id_address = 0xFFFD9;
constexpr size_t MbIdLen = 4;
// All ones: the read failed. Either way the signature is read only once:
// a word of zeros is a real answer, not "not read yet".
constexpr uint32_t mb_id_unread = 0;
constexpr uint32_t mb_id_failed = 0xffffffff;
constexpr uint32_t eisa_signature = 0x41534945;  // "EISA" in address order

uint32_t eisa_mb_id = mb_id_unread;
bool eisa_mb_read = false;

}  // namespace

int have_eisa() {
    if (!eisa_mb_read) {
        eisa_mb_read = true;
        uint8_t sig[MbIdLen] = {};
        if (read_mem(mb_id_address, sig, MbIdLen) == static_cast<long>(MbIdLen)) {
            eisa_mb_id = static_cast<uint32_t>(sig[0]) | static_cast<uint32_t>(sig[1]) << 8 |
                         static_cast<uint32_t>(sig[2]) << 16 | static_cast<uint32_t>(sig[3]) << 24;
            debug_print("EISA signature: 0x%8.8lx", static_cast<unsigned long>(eisa_mb_id));
        } else {
            debug_print("EISA signature read fail");
            eisa_mb_id = mb_id_failed;
        }
    }
    return eisa_mb_id == eisa_signature;
}

int say_eisa() { return have_eisa(); }

void reset_eisa_signature() {
    eisa_mb_id = mb_id_unread;
    eisa_mb_read = false;
}

void report_eisa(FILE *out) {
    report_when(out, "EISA");
    if (!have_eisa()) {
        fputs("    No EISA bus found!\n", out);
        return;
    }
    load_eisa_data();
    // A slot whose identification port cannot be read is passed over. Port
    // access is unavailable here, so that is every slot; the probe is still
    // made, as the first port access may report why the port devices
    // cannot be had.
    for (unsigned slot = 0; slot < 16; ++slot) {
        uint32_t id = 0;
        if (io_ind(slot * 0x1000 + 0xC80, &id) != 0) continue;
    }
}
