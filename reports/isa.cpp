// SPDX-License-Identifier: GPL-2.0-or-later
// The ISA Plug-and-Play report: the driver's bus record, the PnP BIOS
// installation structure, and every node with its identification and its
// resource data, which the resource decoder prints tag by tag.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "common/byte_view.h"
#include "common/hardware.h"
#include "common/kernel_symbols.h"
#include "common/output.h"
#include "common/settings.h"
#include "data/eisa_data.h"
#include "platform/platform.h"
#include "platform/pnp.h"
#include "reports/eisa_id.h"
#include "reports/isa.h"
#include "reports/pnp_driver.h"
#include "reports/pnp_resources.h"
#include "reports/reports.h"

const char *const callme_isa[] = {"isa", "isa_bus", "isa_buss", "pnp", "isa_pnp", nullptr};
const char short_help_isa[] = "Info on ISA Plug-and-Play devices";


namespace {

pnp::BusRecord pnpBus{};
bool isa_probed = false;

// A driver that neither ends a node's resource data nor refuses the next
// tag index would keep the report reading forever.
constexpr int max_tags_per_node = 4096;

// The longest resource tag: the three header bytes of a large tag and its
// 16-bit data length.
constexpr size_t max_tag_size = 3 + 0xFFFF;

// The PnP BIOS installation structure is looked for on 16-byte steps
// through the system BIOS area.
constexpr uint32_t bios_scan_start = 0xF0000;
constexpr uint32_t bios_scan_end = 0xFFFFF;
constexpr size_t install_size = 33;
// From the first step to the end of the last step's structure.
constexpr size_t bios_scan_area = (bios_scan_end - 1) / 16 * 16 - bios_scan_start + install_size;
static_assert(bios_scan_area == 0x10000 + 17);

constexpr const char *event_texts[4] = {
    "Event notification not supported",
    "Poll event notification",
    "Asynchronous event notification",
    "Asynchronous and poll event notification",
};
const char *plural(unsigned n) { return n == 1 ? "" : "s"; }

// The PnP BIOS installation structure.

bool is_install_structure(const uint8_t (&b)[install_size]) {
    if (memcmp(b, "$PnP", 4) != 0 || b[5] < install_size) return false;
    unsigned sum = 0;
    for (uint8_t v : b) sum += v;
    return (sum & 0xff) == 0;
}

void show_install_structure(FILE *file, uint32_t address, const uint8_t (&bytes)[install_size]) {
    ByteView b{std::span<const uint8_t>(bytes)};
    char signature[5] = {};
    memcpy(signature, bytes, 4);
    fprintf(file, "    Inst Check:  0x%.4x\n", address);
    fprintf(file, "\tSignature:        %4.4s\n", signature);
    fprintf(file, "\tRev:              %u.%u\n", b.u8(0x04) >> 4u, b.u8(0x04) & 0x0fu);
    fprintf(file, "\tLength:           %u byte%s\n", b.u8(0x05), plural(b.u8(0x05)));
    uint16_t control = b.u16(0x06);
    fprintf(file, "\tControl:          0x%4.4hx    %s\n", control, event_texts[control & 3]);
    fprintf(file, "\tChecksum:         0x%2.2x\n", b.u8(0x08));
    fprintf(file, "\tEvent:            0x%.4x\n", b.u32(0x09));
    fprintf(file, "\tOEM:              0x%.4lx\n", static_cast<unsigned long>(b.u32(0x17)));
    fputs("\t16 bit Real mode\n", file);
    fprintf(file, "\t    Text:         0x%4.4hx:%4.4hx\n", b.u16(0x0F), b.u16(0x0D));
    fprintf(file, "\t    Data:         0x%4.4hx:0000\n", b.u16(0x1B));
    fputs("\t16 bit Prot mode\n", file);
    fprintf(file, "\t    Text:         0x%.4lx:%4.4hx\n", static_cast<unsigned long>(b.u32(0x13)), b.u16(0x11));
    fprintf(file, "\t    Data:         0x%.4lx:0000\n", static_cast<unsigned long>(b.u32(0x1D)));
}

void show_pnp_bios(FILE *file) {
    uint32_t entry = 0;
    if (read_kvar_d("PnP_BIOS_entry", &entry) == 0) {
        fputs("    BIOS_entry:  ", file);
        if (entry) {
            fprintf(file, "0x%.4x\n", entry);
        } else {
            fputs("Not used\n", file);
        }
    }
    // The whole area in one read; only the steps it did not reach are read
    // one by one, each saying so when its read falls short.
    std::vector<uint8_t> area(bios_scan_area);
    long got = read_mem(bios_scan_start, area.data(), area.size());
    const size_t covered = got > 0 ? static_cast<size_t>(got) : 0;
    for (uint32_t address = bios_scan_start; address < bios_scan_end; address += 16) {
        uint8_t b[install_size] = {};
        const size_t offset = address - bios_scan_start;
        if (offset + install_size <= covered) {
            memcpy(b, area.data() + offset, install_size);
        } else {
            errno = 0;
            long n = read_mem(address, b, sizeof b);
            if (n != static_cast<long>(sizeof b)) {
                // A read that merely comes back short leaves errno alone; name
                // the failure rather than show a stale or "Success" text.
                fprintf(file, "read_mem: %s\n", strerror(errno ? errno : EIO));
                continue;
            }
        }
        if (is_install_structure(b)) {
            show_install_structure(file, address, b);
            return;
        }
    }
}

struct FreeDeleter {
    void operator()(uint8_t *p) const { free(p); }
};

// Reads and decodes one node's resource data.
void show_resources(FILE *file, const pnp::UnitRecord &unit, uint8_t *buffer, size_t size) {
    reset_decoder();
    int index = 0;
    unsigned long total = 0;
    uint8_t checksum = 0;
    const uint32_t capacity = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    while (!endFound) {
        if (index == max_tags_per_node) {
            debug_print("Node %d: no end tag in %d tags", unit.key.node, max_tags_per_node);
            break;
        }
        memset(buffer, 0, size);
        pnp::TagRequest request{};
        request.key = unit.key;
        request.tag_index = index;
        request.length = capacity;
        request.buffer = buffer;
        if (platform::pnp_ioctl(pnpFd, pnp::PNP_READ_TAG, &request) != 0) {
            debug_print("PNP_READ_TAG fail: %s", strerror(errno));
            break;
        }
        // The driver's count is trusted no further than the buffer it was given.
        request.length = std::min(request.length, capacity);
        request.buffer = buffer;
        if (verbose) {
            total += request.length;
            for (uint32_t i = 0; i < request.length; ++i) checksum = static_cast<uint8_t>(checksum + buffer[i]);
        }
        if (buffer[0] & 0x80) {
            LargeRes(file, index, request);
        } else {
            SmallRes(file, index, request);
        }
        ++index;
    }
    if (verbose && total != 0) {
        fprintf(file, "\n\tTotal length:         %lu\n", total);
        fprintf(file, "\tChecksum:             0x%2.2x  %s\n", checksum, checksum == 0 ? "correct" : "ERROR");
    }
}

}  // namespace
int have_isa() {
    if (isa_probed) return pnpBus.type != 0;
    isa_probed = true;
    pnpBus = {};
    if (open_PnP() != 0) return 0;
    if (platform::pnp_ioctl(pnpFd, pnp::PNP_BUS_PRESENT, &pnpBus) != 0) {
        debug_print("PNP_BUS_PRESENT fail: %s", strerror(errno));
        pnpBus = {};
        return 0;
    }
    return pnpBus.type != 0;
}

// Forgets the driver's answer and descriptor (for fuzzing, which runs the
// report again and again in one process).
void reset_isa_state() {
    isa_probed = false;
    pnpBus = {};
    reset_pnp_driver();
}

int say_isa() { return have_isa(); }

void report_isa(FILE *out) {
    report_when(out, "ISA Plug-and-Play");
    if (!have_isa()) {
        fputs("    The ISA Plug-and-Play driver was not found\n", out);
        return;
    }
    load_eisa_data();
    fputs("    PnP Type:    ", out);
    fputs(pnpBus.type == 1 ? "BIOS\n" : pnpBus.type == 2 ? "OS\n" : "None\n", out);
    fprintf(out, "    Nodes:       %lu\n", static_cast<unsigned long>(pnpBus.node_count));
    fprintf(out, "    NodeSize:    %lu\n", static_cast<unsigned long>(pnpBus.node_size));

    // No tag is longer than a large tag of 65535 data bytes and its header:
    // a node size beyond that would only make the buffer (cleared before
    // every tag) huge.
    size_t size = pnpBus.node_size >= 5 ? std::min<size_t>(static_cast<size_t>(pnpBus.node_size) + 5, max_tag_size)
                                        : max_tag_size;
    std::unique_ptr<uint8_t, FreeDeleter> buffer(static_cast<uint8_t *>(malloc(size)));
    if (!buffer) {
        error_print("Out of memory");
        return;
    }
    if (verbose) show_pnp_bios(out);

    unsigned long listed = 0;
    for (unsigned long node = 1; node <= pnpBus.node_count; ++node) {
        pnp::UnitRecord unit{};
        memset(unit.key.vendor_id, 0xff, sizeof unit.key.vendor_id);
        unit.key.serial = 0xffffffff;
        unit.key.unit = -1;
        unit.key.node = static_cast<int32_t>(node);
        if (platform::pnp_ioctl(pnpFd, pnp::PNP_FIND_UNIT, &unit) != 0) {
            debug_print("PNP_FIND_UNIT fail: %s", strerror(errno));
            break;
        }
        ++listed;
        fprintf(out, "\n    Node:        %d\n\n", unit.key.node);
        PnPvendorID(out, "\t", unit.key.vendor_id);
        fputs("        Serial:           ", out);
        if (unit.key.serial == 0xffffffff) {
            fputs("None\n", out);
        } else {
            fprintf(out, "0x%8.8x\n", unit.key.serial);
        }
        fprintf(out, "\tUnit:             %d\n", unit.key.unit);
        fprintf(out, "\tNodeSize:         %d\n", unit.node_size);
        fprintf(out, "\tResources:        %d\n", unit.resources);
        fprintf(out, "\tDevices:          %d\n", unit.devices);
        show_resources(out, unit, buffer.get(), size);
    }
    if (listed == 0) fputs("    No ISA Plug-and-Play devices found\n", out);
}
