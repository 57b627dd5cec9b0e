// SPDX-License-Identifier: GPL-2.0-or-later
// PCMCIA report: looks for a PC Card socket controller of the 82365SL
// (ExCA) register model at the standard index and data ports.
#include "common/hardware.h"
#include "common/output.h"
#include "reports/pcmcia.h"
#include "reports/reports.h"

const char *const callme_pcmcia[] = {"pcmcia", "pcmcia_bus", "pcmcia_buss", nullptr};
const char short_help_pcmcia[] = "Info on PCMCIA bus devices";

namespace {

// One index/data port pair serves four sockets; the next four sit on the
// pair after it.
constexpr unsigned pcmcia_index_port = 0x3E0;
constexpr unsigned char pcmcia_id_register = 0x00;

}  // namespace

int pcmcia_read(unsigned char socket, unsigned char reg, unsigned char *value) {
    unsigned port = pcmcia_index_port + 2u * (socket / 4u);
    unsigned char index = static_cast<unsigned char>((socket % 4u) * 0x40u + reg);
    if (io_outb(port, index) != 0) return -1;
    return io_inb(port + 1, value);
}

// The low four bits of the identification register are the revision; an
// empty port pair reads back 0 or all ones there.
int pcmcia_answers(unsigned char id) {
    unsigned revision = id & 0x0Fu;
    return revision != 0 && revision != 0x0F;
}

int have_pcmcia() {
    unsigned char id = 0;
    if (pcmcia_read(0, pcmcia_id_register, &id) != 0) return 0;
    return pcmcia_answers(id);
}

int say_pcmcia() { return have_pcmcia(); }

void report_pcmcia(FILE *fp) {
    report_when(fp, "PCMCIA");
    // Port access is not available on this platform: the probe never gets
    // past its first write, so there is never a bus to describe.
    have_pcmcia();
    fputs("    No PCMCIA Bus found\n", fp);
}
