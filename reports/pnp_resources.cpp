// SPDX-License-Identifier: GPL-2.0-or-later
#include "reports/pnp_resources.h"

#include <array>
#include <iterator>
#include <span>

#include "common/byte_view.h"
#include "common/output.h"
#include "common/settings.h"
#include "platform/platform.h"
#include "reports/eisa_id.h"
#include "reports/pnp_driver.h"

// Decodes Plug-and-Play resource tags into indented report text, one tag per call. The tag's
// header byte selects a row in a table of small or large tag kinds, and the row's printer writes
// the common heading and then its own fields. The counters here carry state from one tag to the
// next: a logical device tag starts a new device, a start-dependent tag a new function, and both
// set the indentation of what follows. Tags must therefore be decoded in the order they are
// stored, after a reset. A logical device tag also makes the decoder ask the driver for that
// device's live registers.
int deviceNumber = -1;
int functionNumber = -1;
// Set to 1 once an end tag has been printed, and cleared again only by reset_decoder.
int endFound = 0;

namespace {

// The tag of a request: the bytes the driver returned.
ByteView tag_bytes(const pnp::TagRequest &request) {
    // A request with a null buffer becomes an empty view, whatever its length field says.
    return ByteView(request.buffer ? std::span<const uint8_t>(request.buffer, request.length)
                                   : std::span<const uint8_t>());
}

const char *yes_no(bool b) { return b ? Yes : No; }

const char *plural(unsigned n) { return n == 1 ? "" : "s"; }

// The numbers of the set bits of mask, ascending, or "none".
void print_bits(FILE *file, unsigned mask, int count) {
    // Tracks whether a number is already out, so that the comma goes only between numbers: mask
    // 0x0028 prints "3, 5".
    bool any = false;
    for (int bit = 0; bit < count; ++bit) {
        if (!(mask & (1u << bit))) continue;
        fprintf(file, any ? ", %d" : "%d", bit);
        any = true;
    }
    if (!any) fputs("none", file);
}

// ---- small tags ----

void small_version(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    // The version byte holds major and minor in its two halves: 0x10 prints as 1.0.
    fprintf(file, "%sVersion:          %u.%u\n", devTab(), tag.u8(1) >> 4u, tag.u8(1) & 0x0fu);
    fprintf(file, "%sVendor specific:  0x%2.2x\n", devTab(), tag.u8(2));
}

// Copies the four ID bytes in tag order, without swapping, for PnPvendorID to decode.
std::array<uint8_t, 4> id_at(const ByteView &tag, size_t offset) {
    return {tag.u8(offset), tag.u8(offset + 1), tag.u8(offset + 2), tag.u8(offset + 3)};
}

// The counters move before anything else is printed or asked. CurrentSettings and the active query
// both send deviceNumber to the driver, so a late increment would report the previous device's
// registers under this heading.
void small_logical_device(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ++deviceNumber;
    fprintf(file, "\n\tDevice number:        %lu\n", static_cast<unsigned long>(deviceNumber));
    // Leaves the previous device's functions: devTab falls back to the device indent, and the next
    // start-dependent tag counts from 0 again.
    functionNumber = -1;
    CurrentSettings(file, request);
    ResCommon(file, index, request);
    PnPvendorID(file, devTab(), id_at(tag, 1));
    fprintf(file, "%sSupports boot:    %s\n", devTab(), yes_no(tag.u8(5) & 0x80));
    fprintf(file, "%sFlags 0x31-0x37:  0x%2.2x\n", devTab(), tag.u8(5) & 0x7fu);
    // The second flags byte is optional. Lengths here include the header byte, so byte 6 exists
    // only from length 7 on.
    if (tag.length() >= 7) fprintf(file, "%sFlags 0x38-0x3f:  0x%2.2x\n", devTab(), tag.u8(6));

    pnp::ActiveRequest active{};
    active.key = request.key;
    active.device = static_cast<uint8_t>(deviceNumber);
    // If the driver cannot answer, the line is left out instead of showing a guessed state.
    if (platform::pnp_ioctl(pnpFd, pnp::PNP_READ_ACTIVE, &active) == 0)
        fprintf(file, "%sActive:           %s\n", devTab(), yes_no(active.active != 0));
}

void small_compatible_device(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    PnPvendorID(file, devTab(), id_at(tag, 1));
}

// Bytes 1 and 2 are a mask with one bit per IRQ line: 0x0020 means IRQ 5. Byte 3, the trigger
// flags, may be absent.
void small_irq(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    fprintf(file, "%sIRQ:              ", devTab());
    print_bits(file, tag.u16(1), 16);
    fprintf(file, "\n%sTrigger:          ", devTab());
    // Three bytes, header and mask, are the short form, which stands for the default trigger.
    if (tag.length() < 4) {
        fputs("Default - High true, Edge sensitive\n", file);
        return;
    }
    struct Trigger {
        unsigned bit;
        const char *text;
    };
    // Ordered from bit 3 down to bit 0, which is the order the lines are printed in.
    static constexpr Trigger triggers[] = {
        {3, "Low true, Level sensitive\n"},
        {2, "High true, Level sensitive\n"},
        {1, "Low true, Edge sensitive\n"},
        {0, "High true, Edge sensitive\n"},
    };
    // The first match continues the "Trigger:" line; later ones are padded to sit under it. Flags
    // 0x09 print "Low true, Level sensitive" and below it "High true, Edge sensitive".
    bool first = true;
    for (const Trigger &t : triggers) {
        if (!(tag.u8(3) & (1u << t.bit))) continue;
        if (!first) fprintf(file, "%s                  ", devTab());
        fputs(t.text, file);
        first = false;
    }
}

void small_dma(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    static constexpr const char *speeds[4] = {"Compatibility mode", "EISA DMA type A", "Type B", "Type F"};
    static constexpr const char *modes[4] = {"8-bit only\n", "8 and 16-bit\n", "16-bit\n", "reserved\n"};
    ResCommon(file, index, request);
    // One byte packs five fields. For 0x2A, bits 6-5 are 1 (EISA DMA type A), word mode is No,
    // byte mode is Yes, bus master is No, and bits 1-0 are 2 (16-bit).
    uint8_t flags = tag.u8(2);
    fprintf(file, "%sDMA:              ", devTab());
    print_bits(file, tag.u8(1), 8);
    fprintf(file, "\n%sChannel speed:    %s", devTab(), speeds[(flags >> 5) & 3]);
    fprintf(file, "\n%sWord mode:        %s\n", devTab(), yes_no(flags & 0x10));
    fprintf(file, "%sByte mode:        %s\n", devTab(), yes_no(flags & 0x08));
    fprintf(file, "%sBus master:       %s\n", devTab(), yes_no(flags & 0x04));
    fprintf(file, "%sPreferred mode:   %s", devTab(), modes[flags & 3]);
}

void small_start_dependent(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    static constexpr const char *priorities[3] = {"Good\n", "Acceptable\n", "Sub-optimal\n"};
    // Counting comes first because it also moves devTab to the function indent, which the heading
    // below already uses. The first function of a device goes from -1 to 0.
    ++functionNumber;
    fprintf(file, "\n\t    Function number:      %lu\n", static_cast<unsigned long>(functionNumber));
    ResCommon(file, index, request);
    fprintf(file, "%sPriority:         ", devTab());
    // The priority byte is optional: a tag of only the header means acceptable. Values from 3 up
    // have no entry in the table and print as undefined.
    if (tag.length() >= 2) {
        uint8_t p = tag.u8(1);
        fputs(p < 3 ? priorities[p] : "undefined\n", file);
    } else {
        fputs("Default - acceptable\n", file);
    }
}

void small_common_only(FILE *file, int index, const pnp::TagRequest &request, const ByteView &) {
    ResCommon(file, index, request);
}

void small_io_port(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    uint16_t min_base = tag.u16(2);
    uint16_t max_base = tag.u16(4);
    unsigned align = tag.u8(6);
    unsigned length = tag.u8(7);
    // Equal minimum and maximum bases leave one possible address, so the report can give the exact
    // range: base 0x0220 with length 16 prints 0x0220-0x022f. An alignment of 1 says nothing more
    // in that case and is dropped.
    bool fixed = min_base == max_base;
    fprintf(file, "%s16 bit address:   %s\n", devTab(), yes_no(tag.u8(1) & 1));
    if (fixed) {
        fprintf(file, "%sAddress:          0x%.4hx\n", devTab(), min_base);
    } else {
        fprintf(file, "%sAddress range:    0x%.4hx-0x%.4hx\n", devTab(), min_base, max_base);
    }
    if (!(fixed && align == 1)) fprintf(file, "%sBase alignment:   %u byte%s\n", devTab(), align, plural(align));
    fprintf(file, "%sRange length:     %u byte%s", devTab(), length, plural(length));
    if (fixed)
        fprintf(file, "\t0x%.4hx-0x%.4hx", min_base, static_cast<unsigned short>(min_base + length - 1));
    fputs("\n", file);
}

void small_fixed_io_port(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    // The tag holds a base and a length, and the last port is printed inclusively: base 0x0388
    // with length 4 gives 0x0388-0x038b.
    uint16_t base = tag.u16(1);
    fprintf(file, "%sAddress:          0x%.4hx-0x%.4hx\n", devTab(), base,
            static_cast<unsigned short>(base + tag.u8(3) - 1));
}

void small_end(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    if (verbose) fprintf(file, "%sChecksum:         0x%2.2x\n", devTab(), tag.u8(1));
    endFound = 1;
}

// ---- large tags ----

void memory_flags(FILE *file, uint8_t info, bool wide) {
    static constexpr const char *controls[4] = {"8-bit memory", "16-bit memory", "8 and 16-bit memory", "reserved"};
    // Bits 4-3 select the width. Value 3 is reserved in the 24-bit memory tag but means 32-bit
    // memory in the 32-bit tags, which pass wide as true. So 0x18 prints "reserved" or "32-bit
    // memory" depending on the caller.
    unsigned control = (info >> 3) & 3;
    fprintf(file, "%sExpansion ROM:    %s\n", devTab(), yes_no(info & 0x40));
    fprintf(file, "%sShadowable:       %s\n", devTab(), yes_no(info & 0x20));
    fprintf(file, "%sControl:          %s\n", devTab(), wide && control == 3 ? "32-bit memory" : controls[control]);
    fprintf(file, "%sSupport:          decode supports %s\n", devTab(), info & 0x04 ? "high address" : "range length");
    fprintf(file, "%sCache:            %s\n", devTab(),
            info & 0x02 ? "read cacheable, write-through" : "non-cacheable");
    fprintf(file, "%sWrite:            %s\n", devTab(), info & 0x01 ? "writeable" : "non-writeable (ROM)");
}

void large_memory(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    memory_flags(file, tag.u8(3), false);
    // Bases and length are in units of 256 bytes, so a stored 0x0C80 is address 0x000c8000.
    // Alignment is in single bytes, and 0 stands for 64 KB, which does not fit in 16 bits.
    unsigned long align = tag.u16(8);
    fprintf(file, "%sMinimum base:     0x%.8lx\n", devTab(), static_cast<unsigned long>(tag.u16(4)) * 256);
    fprintf(file, "%sMaximum base:     0x%.8lx\n", devTab(), static_cast<unsigned long>(tag.u16(6)) * 256);
    fprintf(file, "%sBase allignment   0x%.6lx\n", devTab(), align ? align : 0x10000UL);
    fprintf(file, "%sLength:           %lu\n", devTab(), static_cast<unsigned long>(tag.u16(10)) * 256);
}

void large_ansi_id(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    fprintf(file, "%sANSI ID:          ", devTab());
    // The text starts after the three header bytes and ends at a zero byte or at the end of the
    // tag, so a string without a terminator is not read past its end.
    for (size_t i = 3; i < tag.length() && tag.u8(i) != 0; ++i) fputc(tag.u8(i), file);
    fputs("\n", file);
}

void large_unicode_id(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    // Only the country identifier is decoded; the string itself shows up just in the verbose raw
    // dump.
    fprintf(file, "%sCountry:          0x%.4hx\n", devTab(), tag.u16(3));
}

void large_common_only(FILE *file, int index, const pnp::TagRequest &request, const ByteView &) {
    ResCommon(file, index, request);
}

// Unlike the 24-bit memory tag, the fields are full 32-bit byte values: nothing is scaled by 256,
// and a zero alignment is printed as it stands.
void large_memory32(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    memory_flags(file, tag.u8(3), true);
    fprintf(file, "%sMinimum base:     0x%.8lx\n", devTab(), static_cast<unsigned long>(tag.u32(4)));
    fprintf(file, "%sMaximum base:     0x%.8lx\n", devTab(), static_cast<unsigned long>(tag.u32(8)));
    fprintf(file, "%sBase allignment   0x%.8lx\n", devTab(), static_cast<unsigned long>(tag.u32(12)));
    fprintf(file, "%sLength:           %lu\n", devTab(), static_cast<unsigned long>(tag.u32(16)));
}

void large_fixed_memory32(FILE *file, int index, const pnp::TagRequest &request, const ByteView &tag) {
    ResCommon(file, index, request);
    memory_flags(file, tag.u8(3), true);
    // Base 0xFFFE0000 with length 0x20000 shows why wrapping matters: the sum becomes 0, and
    // subtracting 1 gives the right end, 0xFFFFFFFF.
    uint32_t base = tag.u32(4);
    // The end is a 32-bit address: it wraps as it does on the 32-bit machine.
    uint32_t end = base + tag.u32(8) - 1;
    fprintf(file, "%sAddress:          0x%.8lx - 0x%.8lx\n", devTab(), static_cast<unsigned long>(base),
            static_cast<unsigned long>(end));
}

using TagPrinter = void (*)(FILE *, int, const pnp::TagRequest &, const ByteView &);

// Ties a tag type to its heading and its printer. All printers share one signature so that they
// fit in a table, even those that do not use the tag view.
struct TagKind {
    unsigned type;
    const char *name;
    TagPrinter print;
};

// Types without a row, such as 10 to 13, get no name and print nothing. A new tag needs a row here
// and a new count in the assertion below.
constexpr TagKind small_kinds[] = {
    {1, "Plug-and-Play version", small_version},
    {2, "Logical device ID", small_logical_device},
    {3, "Compatible device ID", small_compatible_device},
    {4, "IRQ format", small_irq},
    {5, "DMA format", small_dma},
    {6, "Start dependent Function", small_start_dependent},
    {7, "End dependent Function", small_common_only},
    {8, "I/O port descriptor", small_io_port},
    {9, "Fixed I/O port descriptor", small_fixed_io_port},
    {14, "Vendor defined", small_common_only},
    {15, "End tag", small_end},
};
static_assert(std::size(small_kinds) == 11);

constexpr TagKind large_kinds[] = {
    {1, "Memory range", large_memory},
    {2, "ANSI ID string", large_ansi_id},
    {3, "Unicode ID string", large_unicode_id},
    {4, "Vendor defined", large_common_only},
    {5, "32-bit Memory range", large_memory32},
    {6, "32-bit Fixed Memory", large_fixed_memory32},
};
static_assert(std::size(large_kinds) == 6);

// A small header has bit 7 clear, the type in bits 6-3 and the data length in bits 2-0: 0x22 gives
// type 4, IRQ format, with two data bytes.
unsigned small_type(uint8_t header) { return (header >> 3) & 0x0f; }
// A large header has bit 7 set and the type in the rest: 0x81 gives type 1, Memory range.
unsigned large_type(uint8_t header) { return header & 0x7f; }

// The array size is deduced, so one search serves both tables. The result points into a constant
// table and stays valid; it is null for an unlisted type.
template <size_t N>
const TagKind *find_kind(const TagKind (&kinds)[N], unsigned type) {
    for (const TagKind &k : kinds) {
        if (k.type == type) return &k;
    }
    return nullptr;
}
}  // namespace

// Call this before decoding an unrelated run of tags; otherwise device numbers continue from the
// last run and its first tags are indented as part of an old device.
void reset_decoder() {
    deviceNumber = -1;
    functionNumber = -1;
    endFound = 0;
}

// Gives one of three indents: card level, inside a logical device, inside a dependent function. It
// reads the counters at each call, so a printer that changes them changes the indent of its own
// later lines.
const char *devTab() {
    if (deviceNumber < 0) return "\t";
    if (functionNumber < 0) return "\t    ";
    return "\t\t";
}

// Reads only the first byte and does not look at bit 7, so the caller must already know that the
// tag is small. Null or an unlisted type gives null.
const char *SmallResName(const uint8_t *tag) {
    const TagKind *kind = tag ? find_kind(small_kinds, small_type(tag[0])) : nullptr;
    return kind ? kind->name : nullptr;
}

const char *LargeResName(const uint8_t *tag) {
    const TagKind *kind = tag ? find_kind(large_kinds, large_type(tag[0])) : nullptr;
    return kind ? kind->name : nullptr;
}

// Writes the heading that every printer in the tables needs, and in verbose mode the raw bytes as
// well. It looks the name up from the header itself, so printers need not pass it.
void ResCommon(FILE *file, int index, const pnp::TagRequest &request) {
    ByteView tag = tag_bytes(request);
    uint8_t header = tag.u8(0);
    bool large = header & 0x80;
    const char *name = large ? LargeResName(&header) : SmallResName(&header);
    fprintf(file, "\n%sResource: %3lu     %s\n", devTab(), static_cast<unsigned long>(index), name ? name : "");
    if (!verbose) return;
    fprintf(file, "%sResource type:    %s\n", devTab(), large ? "large" : "small");
    fprintf(file, "%sResource length:  %d\n", devTab(), static_cast<int>(tag.length()));
    // Small tags are dumped whole on one line. Large ones stop at 64 bytes and break after every
    // eighth: a 20-byte tag gives rows of 8, 8 and 4.
    uint32_t shown = tag.length();
    if (large && shown > 64) {
        shown = 64;
        fprintf(file, "%sP/O raw data:    ", devTab());
    } else {
        fprintf(file, "%sRaw data:        ", devTab());
    }
    for (uint32_t i = 0; i < shown; ++i) {
        if (large && i > 0 && i % 8 == 0) fprintf(file, "\n%s                 ", devTab());
        fprintf(file, " 0x%2.2x", tag.u8(i));
    }
    fputs("\n", file);
}

// An unlisted type is skipped without output, not even a heading. The caller picks between this
// and LargeRes by bit 7 of the header.
void SmallRes(FILE *file, int index, const pnp::TagRequest &request) {
    ByteView tag = tag_bytes(request);
    if (const TagKind *kind = find_kind(small_kinds, small_type(tag.u8(0)))) kind->print(file, index, request, tag);
}

void LargeRes(FILE *file, int index, const pnp::TagRequest &request) {
    ByteView tag = tag_bytes(request);
    if (const TagKind *kind = find_kind(large_kinds, large_type(tag.u8(0)))) kind->print(file, index, request, tag);
}

// Prints what the current device is set to now, as opposed to what its tags say it could use. It
// fetches registers 0x40 to 0xFF in one request and prints nothing if that fails.
void CurrentSettings(FILE *file, const pnp::TagRequest &request) {
    constexpr unsigned first = 0x40;
    constexpr unsigned count = 0xC0;
    uint8_t regs[count] = {};
    pnp::RegsRequest query{};
    query.key = request.key;
    query.device = static_cast<uint8_t>(deviceNumber);
    query.first = first;
    query.count = count;
    query.buffer = regs;
    if (platform::pnp_ioctl(pnpFd, pnp::PNP_READ_REGS, &query) < 0) return;
    // Takes register numbers, not array positions: R(0x70) reads regs[0x30]. Numbers below 0x40
    // would fall outside the array. The 32-bit result keeps the shifts below unsigned.
    auto R = [&regs](unsigned reg) -> uint32_t { return regs[reg - first]; };

    fprintf(file, "\n%sCurrent settings\n", devTab());
    debug_dump(regs, count, first, "Registers");
    bool any = false;
    for (int n = 0; n < 2; ++n) {
        // Each IRQ has a number register followed by a type register; number 0 means unassigned.
        // With 0x70 = 5 and 0x71 = 2 the line reads IRQ 5, active high, edge trigger.
        uint32_t irq = R(0x70 + 2 * n);
        if (!irq) continue;
        uint32_t type = R(0x71 + 2 * n);
        fprintf(file, "%s    IRQ[%1d]:       %d      Active %s, %s trigger\n", devTab(), n, static_cast<int>(irq),
                type & 2 ? "high" : "low", type & 1 ? "level" : "edge");
        any = true;
    }
    for (int n = 0; n < 2; ++n) {
        uint32_t channel = R(0x74 + n) & 7;
        // Channel 4 marks an unused slot, because it cascades the two DMA controllers. Zero cannot
        // serve as that mark here, since channel 0 is usable.
        if (channel == 4) continue;
        fprintf(file, "%s    DMA[%1d]:       %d\n", devTab(), n, static_cast<int>(channel));
        any = true;
    }
    for (int n = 0; n < 8; ++n) {
        // The high byte comes first: 0x02 in register 0x60 and 0x20 in 0x61 give port 0x0220. Only
        // the base is held here, so no range is printed.
        uint32_t port = R(0x60 + 2 * n) << 8 | R(0x61 + 2 * n);
        if (!port) continue;
        fprintf(file, "%s    I/O[%1d]:       0x%4.4hx\n", devTab(), n, static_cast<unsigned short>(port));
        any = true;
    }
    for (int n = 0; n < 4; ++n) {
        unsigned r = 0x40 + 8 * n;
        // Two registers hold address bits 23-8, and the low eight bits are zero: 0x0C and 0x80
        // give 0x000c8000. The four descriptors lie eight registers apart.
        uint32_t base = R(r) << 16 | R(r + 1) << 8;
        if (!base) continue;
        uint32_t control = R(r + 2);
        uint32_t limit = R(r + 3) << 16 | R(r + 4) << 8;
        // Bit 0 of control decides whether the last two registers are taken as an end address or a
        // length. As a length, base 0x0D0000 with 0x4000 ends at 0x0D3FFF.
        uint32_t end = control & 1 ? limit : base + limit - 1;
        fprintf(file, "%s    MEM[%1d]:       0x%8.8lx - 0x%8.8lx   %d bit\n", devTab(), n,
                static_cast<unsigned long>(base), static_cast<unsigned long>(end), control & 2 ? 16 : 8);
        any = true;
    }
    // These descriptors are not evenly spaced, so their first registers are listed. Each uses nine
    // registers: four of base, one of control, four of limit.
    static constexpr unsigned mem32_regs[4] = {0x76, 0x80, 0x90, 0xA0};
    static constexpr const char *widths[4] = {"8 bit", "16 bit", "", "32 bit"};
    for (int n = 0; n < 4; ++n) {
        unsigned r = mem32_regs[n];
        uint32_t base = R(r) << 24 | R(r + 1) << 16 | R(r + 2) << 8 | R(r + 3);
        if (!base) continue;
        uint32_t control = R(r + 4);
        uint32_t limit = R(r + 5) << 24 | R(r + 6) << 16 | R(r + 7) << 8 | R(r + 8);
        uint32_t end = control & 1 ? limit : base + limit - 1;
        // Control bits 2-1 select the width: 0x06 gives index 3, "32 bit". Index 2 has no width
        // and prints blank.
        fprintf(file, "%s    MEM32[%1d]:     0x%8.8lx - 0x%8.8lx   %s\n", devTab(), n, static_cast<unsigned long>(base),
                static_cast<unsigned long>(end), widths[(control >> 1) & 3]);
        any = true;
    }
    // Reached with nothing printed only if every IRQ, port and memory base was 0 and both DMA
    // slots held 4.
    if (!any) fprintf(file, "%s    No resources assigned\n", devTab());
}
