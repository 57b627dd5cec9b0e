// SPDX-License-Identifier: GPL-2.0-or-later
// The mp report: the processor count, the multiprocessor configuration the
// firmware publishes (floating structures and their configuration tables,
// entry by entry) and the local APIC registers of every processor.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "common/hardware.h"
#include "common/kernel_symbols.h"
#include "common/output.h"
#include "common/settings.h"
#include "reports/cpu.h"
#include "reports/mp.h"
#include "reports/reports.h"

// Searches memory for floating structures, prints each with the configuration table it points to,
// then prints the local APIC registers processor by processor. Control runs from report_mp through
// the gpi_info rows to pcmp_hdwr_info, whose scan hands each valid structure to displayFloating
// and on to pcmp_cfgtable. That function walks the table twice, first to record buses and then to
// print entries, because interrupt entries look their bus up by number. Two lists are shared:
// printed addresses, cleared for each report, and bus records, which last until reset_mp_state.
const char *const callme_mp[] = {"mp", "gpi", nullptr};
const char short_help_mp[] = "Multiprocessor information";

int have_mp() { return is_mp_kernel(); }
int say_mp() { return 1; }

using ByteSpan = std::span<const uint8_t>;

// The pure decoders, exercised by the unit tests.

void displayFloating(FILE *out, unsigned long addr, const char *label);
void pcmp_header_dump(FILE *out, ByteSpan header, unsigned long addr);
// The entry dumps share one signature because pcmp_entry_table stores pointers to them. They are
// declared here, outside the unnamed namespace, so that the table can name them before their
// definitions.
void pcmp_proc_dump(FILE *out, ByteSpan entry, unsigned long addr);
void pcmp_bus_dump(FILE *out, ByteSpan entry, unsigned long addr);
void pcmp_ioapic_dump(FILE *out, ByteSpan entry, unsigned long addr);
void pcmp_intr_dump(FILE *out, ByteSpan entry, unsigned long addr);
void pcmp_add_bus_entry(ByteSpan entry);
void pcmp_pci_info(FILE *out, int device);
void pcmp_hdwr_info(FILE *out);
void pcmp_apic(FILE *out);

namespace {

constexpr uint32_t kFloatingSignature = 0x5F504D5F;  // "_MP_"
constexpr size_t kFloatingSize = 16;
constexpr size_t kHeaderSize = 44;
constexpr size_t kTableRead = 4096;
constexpr size_t kAreaSize = 1024;
constexpr uint32_t kEbdaSegmentWord = 0x40E;
constexpr size_t kLowBlockRead = 2560;
constexpr size_t kLowBlock = 0x800;
constexpr uint32_t kLowBlockMagic = 0x0FEEDBAC;
constexpr uint32_t kBiosAreaFirst = 0xF0000;
constexpr uint32_t kBiosAreaLast = 0xFFC00;
constexpr uint32_t kLocalApicBase = 0xFEE00000;
constexpr size_t kLocalApicBlock = 1008;

// Little-endian loads; a load that would leave the bytes answers 0.
uint8_t u8(ByteSpan b, size_t off) { return off < b.size() ? b[off] : 0; }

uint16_t u16(ByteSpan b, size_t off) {
    // Testing off against the size first keeps the unsigned subtraction from wrapping. The memcpy
    // allows any alignment, which matters because table fields are reached through arbitrary byte
    // offsets.
    uint16_t v = 0;
    if (off <= b.size() && b.size() - off >= sizeof v) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

uint32_t u32(ByteSpan b, size_t off) {
    uint32_t v = 0;
    if (off <= b.size() && b.size() - off >= sizeof v) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

// The buses of every configuration table printed in this process, in the
// order met; never emptied, so a later table resolves against earlier ones.
struct BusRecord {
    uint32_t id;
    // An empty name marks a free record. Records fill from the front, so the first empty name also
    // ends the used part of the array.
    char name[8];  // at most 6 characters, always NUL-terminated
};
constexpr size_t kBusRecords = 16;
BusRecord pcmp_bus_type[kBusRecords];

// Floating structures printed in the current MP report.
std::vector<uint32_t> pcmp_list;

struct EntryRow {
    int type;  // -1 ends the table
    // Both the bytes handed to dump and the distance walk_entries moves on to the next entry.
    size_t size;
    void (*dump)(FILE *out, ByteSpan entry, unsigned long addr);
};

constexpr EntryRow pcmp_entry_table[] = {
    {0, 20, pcmp_proc_dump}, {1, 8, pcmp_bus_dump},  {2, 8, pcmp_ioapic_dump},
    {3, 8, pcmp_intr_dump},  {4, 8, pcmp_intr_dump}, {-1, 0, nullptr},
};
static_assert(sizeof pcmp_entry_table / sizeof pcmp_entry_table[0] == 6);

// Gives null for any type above 4. The ending row is never returned, so a caller can use the row's
// dump pointer without testing it.
const EntryRow *entry_row(uint8_t type) {
    for (const EntryRow *row = pcmp_entry_table; row->type != -1; ++row)
        if (row->type == type) return row;
    return nullptr;
}

// Calls fn for each base entry of the table, with its offset in the table.
// The walk ends at an unknown type or at an entry that would leave the
// bytes read, whatever entry_count claims.
template <typename Fn>
void walk_entries(ByteSpan table, Fn fn) {
    // The count is the header's entry_count field at offset 34, and the first entry follows the
    // 44-byte header. A type 0 entry there puts the next one at 44 + 20 = 64.
    unsigned count = u16(table, 34);
    size_t off = kHeaderSize;
    for (unsigned k = 0; k < count && off < table.size(); ++k) {
        const EntryRow *row = entry_row(table[off]);
        // Comparing with the bytes left means that every entry passed to fn is complete. At offset
        // 4090 of a 4096-byte table only 6 bytes remain, so even an 8-byte entry ends the walk.
        if (!row || row->size > table.size() - off) break;
        fn(*row, table.subspan(off, row->size), off);
        off += row->size;
    }
}

constexpr const char *intr_types[] = {"APIC Vectored", "NMI", "SMI", "External Vectored"};
constexpr const char *polarities[] = {"Bus Default", "Active High", "Reserved", "Active Low"};
constexpr const char *triggers[] = {"Bus Default", "Edge", "Reserved", "Level"};
// The polarity and trigger fields are two bits wide, so exactly four strings cover every index
// without a range check. The interrupt type is a whole byte and is tested before use.
static_assert(sizeof intr_types / sizeof intr_types[0] == 4);
static_assert(sizeof polarities / sizeof polarities[0] == 4);
static_assert(sizeof triggers / sizeof triggers[0] == 4);

// The suffix is itself a printf format and must take exactly one unsigned long. The address
// appears only in verbose output.
void title(FILE *out, const char *text, const char *suffix, unsigned long addr) {
    fputs(text, out);
    if (verbose) fprintf(out, suffix, addr);
    fputs("\n", out);
}

// Writes the bytes as they are, so padding blanks and NULs inside a fixed-width field reach the
// output too.
void print_chars(FILE *out, ByteSpan b, size_t off, size_t n) {
    for (size_t k = 0; k < n; ++k) fprintf(out, "%c", u8(b, off + k));
}

const BusRecord *find_bus(uint32_t id) {
    for (const BusRecord &rec : pcmp_bus_type) {
        if (rec.name[0] == '\0') break;
        // When two records carry the same ID, the one recorded first is returned.
        if (rec.id == id) return &rec;
    }
    return nullptr;
}

bool listed(uint32_t addr) {
    for (uint32_t a : pcmp_list)
        if (a == addr) return true;
    return false;
}

// Tests every 16-byte boundary of an area read in one piece.
void scan_area(FILE *out, const char *label, uint32_t base, ByteSpan area) {
    for (size_t off = 0; off + kFloatingSize <= area.size(); off += kFloatingSize)
        if (valid_floating_structure(area.subspan(off, kFloatingSize))) displayFloating(out, base + off, label);
}

// For base 0xFFFFFF00 the area shrinks to 256 bytes. A read that returns fewer bytes than asked
// for drops the whole area without a message.
void scan_at(FILE *out, const char *label, uint32_t base) {
    // An area that runs past 4 GB is searched as far as 32-bit addresses go.
    size_t size = std::min<uint64_t>(kAreaSize, (uint64_t{1} << 32) - base);
    uint8_t area[kAreaSize];
    if (read_mem(base, area, size) != static_cast<long>(size)) return;
    scan_area(out, label, base, ByteSpan(area, size));
}

// The areas may overlap, so the same structure can be found more than once; displayFloating prints
// it only the first time its address comes up.
void pcmp_scan(FILE *out, const char *label) {
    // The extended BIOS data area, whose segment the BIOS data area holds.
    uint8_t seg[2];
    // The word is a real-mode segment, so it is multiplied by 16 to get an address: 0x9FC0 becomes
    // 0x9FC00.
    if (read_mem(kEbdaSegmentWord, seg, sizeof seg) == static_cast<long>(sizeof seg))
        scan_at(out, label, static_cast<uint32_t>(u16(seg, 0)) * 16);

    // The platform's low-memory pointer block names an area of its own.
    static uint8_t low[kLowBlockRead];
    // The read covers 2560 bytes and the block starts at 2048. That leaves 512 bytes, enough for
    // the magic word at 0x174 and the area address at offset 8.
    if (read_mem(0, low, sizeof low) == static_cast<long>(sizeof low)) {
        ByteSpan block = ByteSpan(low).subspan(kLowBlock);
        if (u32(block, 0x174) == kLowBlockMagic) scan_at(out, label, u32(block, 8));
    }

    // Both ends are included, which makes 64 areas of 1024 bytes, 0xF0000 to 0xFFFFF. Structures
    // sit on 16-byte boundaries and are 16 bytes long, so none can straddle two areas.
    for (uint32_t base = kBiosAreaFirst; base <= kBiosAreaLast; base += kAreaSize) scan_at(out, label, base);
}

struct GpiRow {
    const char *name;
    // Null for a family that has no examination; report_mp passes over such rows.
    void (*hdwr_info)(FILE *out);
};

// The multiprocessor platform families; only the MPS one can be examined.
constexpr GpiRow gpi_info[] = {
    {"gpi01", nullptr}, {"gpi02", nullptr}, {"gpi03", nullptr}, {"gpi04", nullptr}, {"gpi05", nullptr},
    {"gpi06", nullptr}, {"gpi07", nullptr}, {"mps", pcmp_hdwr_info},  {"gpi09", nullptr}, {"gpi10", nullptr},
    {"gpi11", nullptr}, {"gpi12", nullptr}, {"gpi13", nullptr}, {"gpi14", nullptr},
};
static_assert(sizeof gpi_info / sizeof gpi_info[0] == 14);

}  // namespace

// Returns the byte that would bring the sum to a multiple of 256, so 0 means the bytes already add
// up. A sum of 499 leaves 243 and gives 13; the outer remainder turns 256 into 0.
int calc_checksum(ByteSpan bytes) {
    unsigned sum = 0;
    for (uint8_t c : bytes) sum += c;
    return static_cast<int>((256 - sum % 256) % 256);
}

// The checksum covers a fixed 16 bytes, whatever the structure's own length field says.
int valid_floating_structure(ByteSpan bytes) {
    if (bytes.size() < kFloatingSize) return 0;
    return u32(bytes, 0) == kFloatingSignature && calc_checksum(bytes.first(kFloatingSize)) == 0;
}

void displayFloating(FILE *out, unsigned long addr, const char *label) {
    uint32_t where = static_cast<uint32_t>(addr);
    if (listed(where)) return;
    fprintf(out, "    Intel MPS %s:\n\n\tFloating Structure", label);
    if (verbose) fprintf(out, ": 0x%.8lx", addr);
    fprintf(out, "\n");
    // Recorded before the read, so an address whose read fails is not tried again in the same
    // report.
    pcmp_list.push_back(where);

    uint8_t fs[kFloatingSize];
    if (read_mem(where, fs, sizeof fs) != static_cast<long>(sizeof fs)) return;
    ByteSpan f(fs);

    fprintf(out, "\t    signature:      ");
    if (u32(f, 0) == kFloatingSignature)
        fprintf(out, "\"%.*s\"\n", 4, reinterpret_cast<const char *>(fs));
    else
        fprintf(out, "0x%.8x\n", u32(f, 0));
    uint32_t config = u32(f, 4);
    fprintf(out, "\t    config_addr:    0x%.8x\n", config);
    fprintf(out, "\t    length:         %d\n", f[8]);
    fprintf(out, "\t    spec_rev:       %d     %ssupported\n", f[9], f[9] >= 1 ? "" : "NOT ");
    fprintf(out, "\t    checksum:       0x%.2x\n", f[10]);
    fprintf(out, "\t    feature1:       0x%.2x  ", f[11]);
    // A nonzero feature1 is printed as the number of a default configuration. It does not decide
    // whether a table is read: that depends on config_addr alone, below.
    if (f[11])
        fprintf(out, "Use default config #%d\n", f[11]);
    else
        fprintf(out, "Configuration structure present\n");
    fprintf(out, "\t    feature2:       0x%.2x  ", f[12]);
    // Bit 7 selects the interrupt mode and bit 6 the clock wording. A value of 0x80 prints "PIC
    // Mode" and "Shared Processor Clock Source".
    fprintf(out, "%s", f[12] & 0x80 ? "PIC" : "Virtual Wire");
    fprintf(out, " Mode\n\t\t\t\t  ");
    fprintf(out, "%s", f[12] & 0x40 ? "Multiple Processor Clock Sources" : "Shared Processor Clock Source");
    fprintf(out, "\n");
    fprintf(out, "\t    feature3:       0x%.2x\n", f[13]);
    fprintf(out, "\t    feature4:       0x%.2x\n", f[14]);
    fprintf(out, "\t    feature5:       0x%.2x\n", f[15]);

    // Address 0 means that there is no table to follow.
    if (config) pcmp_cfgtable(out, config);
    fprintf(out, "\n");
}

void pcmp_cfgtable(FILE *out, unsigned long addr) {
    static uint8_t table[kTableRead];
    // A fixed 4096 bytes are read without regard to the header's length field, so entries beyond
    // them are not shown. If the read falls short, neither header nor entries are printed.
    if (read_mem(static_cast<uint32_t>(addr), table, sizeof table) != static_cast<long>(sizeof table)) return;
    ByteSpan t(table);
    pcmp_header_dump(out, t.first(kHeaderSize), addr);
    // Buses first, so interrupt entries name buses listed after them.
    walk_entries(t, [](const EntryRow &row, ByteSpan entry, size_t) {
        if (row.type == 1) pcmp_add_bus_entry(entry);
    });
    // Adding the offset gives each entry its own memory address for the verbose titles.
    walk_entries(t, [out, addr](const EntryRow &row, ByteSpan entry, size_t off) { row.dump(out, entry, addr + off); });
}

void pcmp_header_dump(FILE *out, ByteSpan h, unsigned long addr) {
    title(out, "\n\tHeader Structure", ":   0x%.8lx", addr);
    fprintf(out, "\t    signature:      ");
    if (verbose) fprintf(out, "0x%x  ", u32(h, 0));
    char sig[5] = {};
    // The copy goes into a zeroed five-byte array, so the text is terminated even when all four
    // bytes are in use.
    for (size_t k = 0; k < 4; ++k) sig[k] = static_cast<char>(u8(h, k));
    fprintf(out, "\"%.4s\"\n", sig);
    fprintf(out, "\t    length:         0x%x\n", u16(h, 4));
    fprintf(out, "\t    spec_rev:       0x%x\n", u8(h, 6));
    fprintf(out, "\t    checksum:       0x%x\n", u8(h, 7));
    fprintf(out, "\t    oemid:          \"");
    print_chars(out, h, 8, 8);
    fprintf(out, "\"\n");
    fprintf(out, "\t    productid       \"");
    print_chars(out, h, 16, 12);
    fprintf(out, "\"\n");
    fprintf(out, "\t    oem_addr:       0x%x\n", u32(h, 28));
    fprintf(out, "\t    oem_size:       0x%x\n", u16(h, 32));
    fprintf(out, "\t    entry_count:    0x%x\n", u16(h, 34));
    fprintf(out, "\t    local_addr:     0x%x\n", u32(h, 36));
}

void pcmp_proc_dump(FILE *out, ByteSpan e, unsigned long addr) {
    title(out, "\n\tProcessor Entry", ":    0x%.8lx", addr);
    // Bit 0 is usable and bit 1 bootstrap, so flags of 3 print 1 for both.
    uint8_t flags = u8(e, 3);
    uint32_t signature = u32(e, 4);
    fprintf(out, "\t    local_id:       0x%x\n", u8(e, 1));
    fprintf(out, "\t    local_version:  0x%x\n", u8(e, 2));
    fprintf(out, "\t    usable:         %d\n", flags & 1);
    fprintf(out, "\t    bootstrap:      %d\n", (flags >> 1) & 1);
    // The signature packs one hex digit per field: 0x673 gives family 6, model 7, stepping 3.
    fprintf(out, "\t    family:         %d\n", (signature >> 8) & 0xF);
    fprintf(out, "\t    model:          %d\n", (signature >> 4) & 0xF);
    fprintf(out, "\t    stepping:       %d\n", signature & 0xF);
    fprintf(out, "\t    features:       0x%.4x\n", u32(e, 8));
}

void pcmp_bus_dump(FILE *out, ByteSpan e, unsigned long addr) {
    title(out, "\n\tBus Entry", ":          0x%.8lx", addr);
    fprintf(out, "\t    bus_id:         0x%x\n", u8(e, 1));
    fprintf(out, "\t    bus:            \"");
    // Prints all six bytes straight from the entry, whereas the recorded name used for interrupts
    // stops at a NUL.
    print_chars(out, e, 2, 6);
    fprintf(out, "\"\n");
}

void pcmp_ioapic_dump(FILE *out, ByteSpan e, unsigned long addr) {
    title(out, "\n\tI/O Apic Entry", ":     0x%.8lx", addr);
    fprintf(out, "\t    io_id:          0x%x\n", u8(e, 1));
    fprintf(out, "\t    io_version:     0x%x\n", u8(e, 2));
    fprintf(out, "\t    usable:         %d\n", u8(e, 3) & 1);
    fprintf(out, "\t    io_addr:        0x%x\n", u32(e, 4));
}

// Serves types 3 and 4, which share one layout; only the title tells them apart.
void pcmp_intr_dump(FILE *out, ByteSpan e, unsigned long addr) {
    title(out, u8(e, 0) == 4 ? "\n\tLocal Interrupt" : "\n\tInterrupt Entry", ":    0x%.8lx", addr);
    uint8_t type = u8(e, 1);
    // Polarity is the low two bits of byte 2 and trigger the next two. A value of 0x0D gives
    // polarity 1, "Active High", and trigger 3, "Level".
    uint8_t polarity = u8(e, 2) & 3;
    uint8_t trigger = (u8(e, 2) >> 2) & 3;
    fprintf(out, "\t    intr_type:      0x%.2x  %s\n", type, type < 4 ? intr_types[type] : "Unknown");
    fprintf(out, "\t    polarity:       0x%.2x  %s\n", polarity, polarities[polarity]);
    fprintf(out, "\t    trigger:        0x%.2x  %s\n", trigger, triggers[trigger]);

    uint8_t bus = u8(e, 4);
    uint8_t irq = u8(e, 5);
    fprintf(out, "\t    source_bus:     0x%.2x  ", bus);
    // This depends on the buses having been recorded by the first walk in pcmp_cfgtable. A bus
    // without a record is printed by number only, and its IRQ byte is not split.
    if (const BusRecord *rec = find_bus(bus)) {
        fprintf(out, "%s\n", rec->name);
        fprintf(out, "\t    source_irq:     0x%.2x", irq);
        // On a PCI bus the IRQ byte names the interrupt pin and the device.
        if (std::strncmp(rec->name, "PCI", 3) == 0) {
            // The low two bits pick the pin and the next five the device: 0x2D gives INT_B and
            // device 11.
            fprintf(out, "  PCI INT_%c#\n", 'A' + (irq & 3));
            pcmp_pci_info(out, (irq >> 2) & 0x1f);
        } else {
            fprintf(out, "\n");
        }
    } else {
        fprintf(out, "\n");
        fprintf(out, "\t    source_irq:     0x%.2x", irq);
        fprintf(out, "\n");
    }
    fprintf(out, "\t    apic_id:        0x%.2x\n", u8(e, 6));
    fprintf(out, "\t    apic_pin:       0x%.2x\n", u8(e, 7));
}

// Takes the first free record. Once all 16 are used, further buses are dropped silently. An entry
// whose name starts with a NUL leaves its record free, so the next bus overwrites it.
void pcmp_add_bus_entry(ByteSpan e) {
    for (BusRecord &rec : pcmp_bus_type) {
        if (rec.name[0] != '\0') continue;
        rec.id = u8(e, 1);
        std::memset(rec.name, 0, sizeof rec.name);
        // Copies up to the first NUL but keeps trailing blanks, which is why pcmp_intr_dump
        // compares only the first three characters with "PCI". Six characters at most leave a
        // terminator in the eight-byte field.
        for (size_t k = 0; k < 6 && u8(e, 2 + k) != 0; ++k) rec.name[k] = static_cast<char>(u8(e, 2 + k));
        return;
    }
}

// Forgets the recorded buses and printed structures (for fuzzing, which runs
// the report again and again in one process).
void reset_mp_state() {
    // Zeroing the names is what makes the records free again.
    std::memset(pcmp_bus_type, 0, sizeof pcmp_bus_type);
    pcmp_list.clear();
}

void pcmp_pci_info(FILE *out, int device) { fprintf(out, "\t\t\t\t  PCI DeviceNum %d\n", device); }

// Each processor sees its own local APIC at the same physical address, so the read has to name the
// processor. One whose read falls short is left out, and a count of 0 or less prints nothing.
void pcmp_apic(FILE *out) {
    int n = get_num_cpu();
    for (int cpu = 0; cpu < n; ++cpu) {
        uint8_t block[kLocalApicBlock];
        if (read_cpu_mem(cpu, kLocalApicBase, block, sizeof block) != static_cast<long>(sizeof block)) continue;
        ByteSpan b(block);
        // The block ends at 0x3F0, just past the last register printed, at 0x3E0. An offset
        // outside it would read as 0.
        auto reg = [b](size_t off) { return static_cast<unsigned long>(u32(b, off)); };
        // A version register of all zeros or all ones: no local APIC answered.
        if (reg(0x030) == 0 || reg(0x030) == 0xFFFFFFFFUL) continue;

        fprintf(out, "\n    Local APIC %d\n", cpu);
        fprintf(out, "\tAPIC ID:           0x%8.8lx\n", reg(0x020));
        fprintf(out, "\tAPIC Version:      0x%8.8lx\n", reg(0x030));
        fprintf(out, "\tTask Priority:     0x%8.8lx\n", reg(0x080));
        fprintf(out, "\tArb Priority:      0x%8.8lx\n", reg(0x090));
        fprintf(out, "\tProc Priority:     0x%8.8lx\n", reg(0x0A0));
        fprintf(out, "\tRemote Read:       0x%8.8lx\n", reg(0x0C0));
        fprintf(out, "\tLogical Dest:      0x%8.8lx\n", reg(0x0D0));
        fprintf(out, "\tDest Format:       0x%8.8lx\n", reg(0x0E0));
        fprintf(out, "\tSpurious Int Vect: 0x%8.8lx\n", reg(0x0F0));
        // The 256-bit registers, most significant word first.
        fprintf(out,
                "\tIn-Service:        0x%8.8lx%8.8lx%8.8lx%8.8lx\n\t                   0x%8.8lx%8.8lx%8.8lx%8.8lx\n",
                reg(0x170), reg(0x160), reg(0x150), reg(0x140), reg(0x130), reg(0x120), reg(0x110), reg(0x100));
        // Each 32-bit word sits 16 bytes after the one before. Vector 0x31 is bit 49, so it shows
        // as bit 17 of the word at 0x210, the third on the second line.
        fprintf(out,
                "\tInterrupt Req:     0x%8.8lx%8.8lx%8.8lx%8.8lx\n\t                   0x%8.8lx%8.8lx%8.8lx%8.8lx\n",
                reg(0x270), reg(0x260), reg(0x250), reg(0x240), reg(0x230), reg(0x220), reg(0x210), reg(0x200));
        fprintf(out,
                "\tTrigger Mode:      0x%8.8lx%8.8lx%8.8lx%8.8lx\n\t                   0x%8.8lx%8.8lx%8.8lx%8.8lx\n",
                reg(0x1F0), reg(0x1E0), reg(0x1D0), reg(0x1C0), reg(0x1B0), reg(0x1A0), reg(0x190), reg(0x180));
        fprintf(out, "\tError Status:      0x%8.8lx\n", reg(0x280));
        // The high half is at 0x310 and is printed first, so the two words read as one 64-bit
        // value.
        fprintf(out, "\tInterrupt Command: 0x%8.8lx%8.8lx\n", reg(0x310), reg(0x300));
        fprintf(out, "\tTimer:             0x%8.8lx\n", reg(0x320));
        fprintf(out, "\tLint0:             0x%8.8lx\n", reg(0x350));
        fprintf(out, "\tLint1:             0x%8.8lx\n", reg(0x360));
        fprintf(out, "\tError:             0x%8.8lx\n", reg(0x370));
        fprintf(out, "\tInitial Count:     0x%8.8lx\n", reg(0x380));
        fprintf(out, "\tCurrent Count:     0x%8.8lx\n", reg(0x390));
        fprintf(out, "\tTimer Divide Conf: 0x%8.8lx\n", reg(0x3E0));
    }
}

void pcmp_hdwr_info(FILE *out) {
    pcmp_scan(out, "hardware found");
    pcmp_apic(out);
}

void report_mp(FILE *out) {
    report_when(out, "MP");
    // Without this, a second report in the same process would leave out every structure the first
    // one printed. The bus records are left in place.
    pcmp_list.clear();
    show_num_cpu(out);
    for (const GpiRow &row : gpi_info)
        if (row.hdwr_info) row.hdwr_info(out);
}
