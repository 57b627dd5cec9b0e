// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/pnp_sysfs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "platform/image/model.h"
#include "platform/linux/kernel_text.h"
#include "platform/linux/pnp_text.h"

namespace platform {
namespace {

using namespace pnp_text;

using Tag = std::vector<uint8_t>;
using Registers = std::array<uint8_t, 256>;

// Resource data tag types.
constexpr unsigned logical_device_tag = 0x2, compatible_device_tag = 0x3, irq_tag = 0x4, dma_tag = 0x5,
                   start_dependent_tag = 0x6, end_dependent_tag = 0x7, io_tag = 0x8, fixed_io_tag = 0x9,
                   end_tag = 0xF;
// Large tags number their types separately from small ones: 0x5 is DMA as a small tag and 32-bit
// memory as a large one. Pass these to large_tag only.
constexpr unsigned memory_tag = 0x1, memory32_tag = 0x5, fixed_memory32_tag = 0x6;

// Where the configuration registers of a logical device place its resources.
constexpr unsigned memory_registers = 0x40, memory_register_step = 8, memory_slots = 4;
// Each slot is a pair of registers holding a base, so the eight slots fill 0x60-0x6F.
constexpr unsigned io_registers = 0x60, io_slots = 8;
// Each slot is a pair too, the interrupt number and then its type, filling 0x70-0x73.
constexpr unsigned irq_registers = 0x70, irq_slots = 2;
// A slot is a single register here: 0x74 and 0x75.
constexpr unsigned dma_registers = 0x74, dma_slots = 2;
// Listed one by one because the first block does not follow the even spacing of the others. A
// block takes nine bytes, so the first ends at 0x7E, just short of the second.
constexpr unsigned memory32_registers[] = {0x76, 0x80, 0x90, 0xA0};
// Marks an unused DMA register, as 0 is itself a channel. A real channel 4 therefore cannot be
// recorded.
constexpr uint8_t no_dma_channel = 4;

// A bridge or board can list a window of millions of ports; no more can be
// looked at than these.
constexpr uint64_t max_io = 0xFFFF, max_memory32 = 0xFFFFFFFF, max_memory24 = 0xFFFFFF;

constexpr const char resource_data[] = "resource data";
constexpr const char registers_place[] = "registers";

// Holds references only, so the device name and the list of notes must outlive it.
struct Notes {
    const std::string &device;
    std::vector<std::string> &notes;
    void left_out(std::string_view what, const char *where, const char *why) const {
        // A note reads like "00:05: irq 20 left out of the resource data: interrupts above 15 do
        // not fit".
        notes.push_back(device + ": " + std::string(what) + " left out of the " + where + ": " + why);
    }
};

// ---- tags ----

void put16(Tag &t, uint64_t v) {
    // Low byte first, as resource data stores its numbers. Bits above 15 are dropped without
    // notice, so callers check the range beforehand.
    t.push_back(static_cast<uint8_t>(v));
    t.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Tag &t, uint64_t v) {
    // Two low-first halves keep the whole number low byte first: 0x12345678 is written as 78 56 34
    // 12.
    put16(t, v & 0xFFFF);
    put16(t, (v >> 16) & 0xFFFF);
}

Tag small_tag(unsigned type, const Tag &data) {
    // The type sits above a three-bit length, so the data must not exceed 7 bytes; more would
    // spill into the type. An IRQ tag with three data bytes begins with 0x23.
    Tag t{static_cast<uint8_t>((type << 3) | data.size())};
    t.insert(t.end(), data.begin(), data.end());
    return t;
}

Tag large_tag(unsigned type, const Tag &data) {
    // The top bit marks a large tag, and a 16-bit length follows the type. A fixed 32-bit memory
    // range with its nine data bytes begins 86 09 00.
    Tag t{static_cast<uint8_t>(0x80 | type)};
    put16(t, data.size());
    t.insert(t.end(), data.begin(), data.end());
    return t;
}

Tag id_tag(unsigned type, const std::array<uint8_t, 4> &id, bool with_flags) {
    Tag data(id.begin(), id.end());
    // The logical device tag carries a flags byte that the compatible one lacks: the first starts
    // with 0x15 (five bytes of data), the second with 0x1C (four).
    if (with_flags) data.push_back(0);
    return small_tag(type, data);
}

// An IRQ descriptor of the interrupts 0-15 among irqs; the others are left out.
std::optional<Tag> irq_descriptor(const std::vector<uint64_t> &irqs, std::optional<uint8_t> flags,
                                  std::string_view text, const Notes &notes) {
    unsigned mask = 0;
    for (uint64_t irq : irqs) {
        if (irq > 15) {
            // The whole option text is quoted only when the list has several interrupts, to show
            // which choice lost one of them.
            notes.left_out("irq " + std::to_string(irq) + (irqs.size() > 1 ? " of \"" + std::string(text) + "\"" : ""),
                           resource_data, "interrupts above 15 do not fit");
            continue;
        }
        // One bit per interrupt: 3 and 10 give 0x0408, stored as 08 04.
        mask |= 1u << irq;
    }
    // Gives up only when every listed interrupt was left out. A list that was empty to begin with
    // still yields a descriptor with no bit set.
    if (!irqs.empty() && mask == 0) return std::nullopt;
    Tag data{static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8)};
    // Without flags the descriptor has two data bytes instead of three, and its length says so.
    if (flags) data.push_back(*flags);
    return small_tag(irq_tag, data);
}

std::optional<Tag> port_descriptor(const PortOption &p, std::string_view text, const Notes &notes) {
    // These checks come before anything is written, because put16 and the byte casts below would
    // cut larger values without notice.
    if (p.min > p.max || p.max > max_io) {
        notes.left_out(text, resource_data, "beyond 16-bit I/O addresses");
        return std::nullopt;
    }
    if (p.size > 0xFF) {
        notes.left_out(text, resource_data, "longer than 255 ports");
        return std::nullopt;
    }
    // A fixed port, as Linux lists one: no alignment, 10-bit decoding.
    if (p.min == p.max && p.align == 0 && !p.decode16 && p.max <= 0x3FF) {
        Tag data;
        put16(data, p.min);
        data.push_back(static_cast<uint8_t>(p.size));
        // Port 0x3F8 with 8 ports becomes 4B F8 03 08: the tag, the base with its low byte first,
        // and the length.
        return small_tag(fixed_io_tag, data);
    }
    // The option gives alignment as a mask of low bits and the descriptor wants a step: 7 becomes
    // 8, and 0 becomes 1.
    uint64_t alignment = p.align + 1;
    if (alignment > 0xFF) {
        notes.left_out(text, resource_data, "alignment above 255");
        return std::nullopt;
    }
    // Bit 0 says that the device decodes all 16 address bits.
    Tag data{static_cast<uint8_t>(p.decode16 ? 1 : 0)};
    put16(data, p.min);
    put16(data, p.max);
    data.push_back(static_cast<uint8_t>(alignment));
    data.push_back(static_cast<uint8_t>(p.size));
    return small_tag(io_tag, data);
}

// A memory range below 16 MB in 256-byte units takes the ISA descriptor;
// anything else a 32-bit one, fixed when the range allows one base only.
std::optional<Tag> memory_descriptor(const MemOption &m, std::string_view text, const Notes &notes) {
    if (m.min > m.max) {
        notes.left_out(text, resource_data, "not a range");
        return std::nullopt;
    }
    // Addresses and sizes are stored without their low byte, so each must be a multiple of 256 and
    // at most 0xFFFF00, which still fits 16 bits once shifted. A choice marked as 32-bit wide
    // takes the larger descriptor even when it would fit.
    bool isa = m.min % 256 == 0 && m.max % 256 == 0 && m.size % 256 == 0 && m.max <= 0xFFFF00 &&
               m.size <= 0xFFFF00 && m.align <= 0x10000 && (m.flags & memory_width_mask) != memory_32bit;
    if (isa) {
        Tag data{m.flags};
        put16(data, m.min >> 8);
        // A base of 0xD0000 is stored as 0xD00, in bytes 00 0D.
        put16(data, m.max >> 8);
        put16(data, m.align & 0xFFFF);  // an alignment of 0x10000 is written as 0
        put16(data, m.size >> 8);
        return large_tag(memory_tag, data);
    }
    // Reached only by ranges that the ISA form cannot take; put32 would cut anything longer than
    // 32 bits.
    if (m.max > max_memory32 || m.size > max_memory32 || m.align > max_memory32) {
        notes.left_out(text, resource_data, "beyond 32-bit addresses");
        return std::nullopt;
    }
    Tag data{m.flags};
    // With a single possible base there is no range to describe, so base and length are enough and
    // the minimum, maximum and alignment form is not needed.
    if (m.min == m.max && m.align == 0) {
        put32(data, m.min);
        put32(data, m.size);
        return large_tag(fixed_memory32_tag, data);
    }
    put32(data, m.min);
    put32(data, m.max);
    put32(data, m.align);
    put32(data, m.size);
    return large_tag(memory32_tag, data);
}

std::optional<Tag> option_descriptor(const OptionResource &option, std::string_view text, const Notes &notes) {
    if (const auto *p = std::get_if<PortOption>(&option)) return port_descriptor(*p, text, notes);
    if (const auto *irq = std::get_if<IrqOption>(&option)) return irq_descriptor(irq->irqs, irq->flags, text, notes);
    if (const auto *dma = std::get_if<DmaOption>(&option)) return small_tag(dma_tag, {dma->mask, dma->flags});
    // The three kinds above are ruled out by now, so this must be a memory choice; std::get throws
    // if a new kind is added without a branch of its own.
    return memory_descriptor(std::get<MemOption>(option), text, notes);
}

// The resource data of the options: independent resources, then each
// dependent set opened by a Start Dependent Function tag, closed by one End
// Dependent Functions tag before anything independent that follows.
void option_tags(std::string_view options, std::vector<Tag> &tags, const Notes &notes) {
    // True while a Start tag is waiting for its End tag.
    bool dependent = false;
    for (std::string_view line : lines_of(options)) {
        // Indentation ties a line to the dependent set above it; a line at the margin ends the
        // set.
        bool indented = line.front() == ' ' || line.front() == '\t';
        if (std::optional<uint8_t> priority = dependent_priority(line)) {
            tags.push_back(small_tag(start_dependent_tag, {*priority}));
            dependent = true;
            // The next set's Start tag follows directly, with no End tag between them: two sets
            // give Start, resources, Start, resources, End.
            continue;
        }
        // Has to run before the line's own descriptor is added, or that independent resource would
        // land inside the last set.
        if (dependent && !indented) {
            tags.push_back(small_tag(end_dependent_tag, {}));
            dependent = false;
        }
        std::optional<OptionResource> option = parse_option(line);
        // A line that cannot be parsed costs only its own descriptor, and the set around it stays
        // open.
        if (!option) {
            notes.left_out("\"" + std::string(trimmed(line)) + "\"", resource_data, "not understood");
            continue;
        }
        if (std::optional<Tag> tag = option_descriptor(*option, trimmed(line), notes)) tags.push_back(std::move(*tag));
    }
    // Closes a set that runs to the end of the text, where no line at the margin follows to do it.
    if (dependent) tags.push_back(small_tag(end_dependent_tag, {}));
}

// The resource data of the settings assigned now, for a device whose
// firmware lists no choices. Linux keeps no decoding width, trigger or
// memory flags for them: ports within the 10 bits of the PC's first devices
// take fixed I/O descriptors and higher ones 16-bit I/O descriptors,
// interrupts the ISA default (high true, edge), DMA channels the width of
// the controller they belong to, memory a 32-bit fixed range without flags.
void current_tags(const CurrentSettings &settings, std::vector<Tag> &tags, const Notes &notes) {
    for (const Current &r : settings.resources) {
        if (r.disabled) {
            // A disabled resource is mentioned in the notes rather than described as if it were in
            // use.
            notes.left_out(r.text, resource_data, "disabled");
            continue;
        }
        switch (r.kind) {
        case Kind::io: {
            if (r.end > max_io) {
                notes.left_out(r.text, resource_data, "beyond 16-bit I/O addresses");
            } else if (r.length() > 0xFF) {
                notes.left_out(r.text, resource_data, "longer than 255 ports");
            } else if (r.end <= 0x3FF) {
                Tag data;
                put16(data, r.start);
                data.push_back(static_cast<uint8_t>(r.length()));
                tags.push_back(small_tag(fixed_io_tag, data));
            } else {
                Tag data{1};
                // The same base is written as minimum and maximum, so the descriptor allows just
                // the place in use; the alignment of 1 adds no condition.
                put16(data, r.start);
                put16(data, r.start);
                data.push_back(1);
                data.push_back(static_cast<uint8_t>(r.length()));
                tags.push_back(small_tag(io_tag, data));
            }
            break;
        }
        case Kind::mem: {
            // The length is checked as well as the end, since both are stored in 32 bits.
            if (r.end > max_memory32 || r.length() > max_memory32) {
                notes.left_out(r.text, resource_data, "beyond 32-bit addresses");
                break;
            }
            Tag data{0};
            put32(data, r.start);
            put32(data, r.length());
            tags.push_back(large_tag(fixed_memory32_tag, data));
            break;
        }
        case Kind::irq:
            // No trigger is known for an assigned interrupt, so the descriptor goes without its
            // flags byte.
            if (std::optional<Tag> tag = irq_descriptor({r.start}, std::nullopt, r.text, notes))
                tags.push_back(std::move(*tag));
            break;
        case Kind::dma:
            // The mask is one byte, so a channel above 7 would have no bit in it.
            if (r.start > 7) {
                notes.left_out(r.text, resource_data, "channels above 7 do not fit");
                break;
            }
            // Channel 5 gives mask 0x20 and flags 2, for the 16-bit transfers of the controller
            // that owns channels 4-7; channel 1 gives mask 0x02 and flags 0.
            tags.push_back(small_tag(dma_tag, {static_cast<uint8_t>(1u << r.start), static_cast<uint8_t>(r.start >= 4 ? 2 : 0)}));
            break;
        case Kind::other:
            notes.left_out("\"" + std::string(r.text) + "\"", resource_data, "no such resource");
            break;
        }
    }
}

// ---- registers ----


// The interrupt type register (bit 1 high, bit 0 level) for an assigned
// interrupt: the trigger of the first choice that lists it with one trigger,
// else the ISA default, high true and edge.
uint8_t irq_type(uint64_t irq, const std::vector<OptionResource> &options) {
    for (const OptionResource &option : options) {
        const auto *choice = std::get_if<IrqOption>(&option);
        if (!choice || std::find(choice->irqs.begin(), choice->irqs.end(), irq) == choice->irqs.end()) continue;
        // The low four bits hold one bit for each trigger. A choice with several of them set, or
        // none, does not tell which is in use.
        switch (choice->flags & 0x0F) {
        case 0x01: return 0x02;  // high, edge
        case 0x02: return 0x00;  // low, edge
        case 0x04: return 0x03;  // high, level
        case 0x08: return 0x01;  // low, level
        // Leaves the switch only, so the search goes on with the next choice.
        default: break;
        }
    }
    return 0x02;
}

// The width bits of the first memory choice that holds the assigned range, else 8-bit.
uint8_t memory_width(const Current &r, const std::vector<OptionResource> &options) {
    for (const OptionResource &option : options) {
        const auto *choice = std::get_if<MemOption>(&option);
        // The assigned base must lie within the choice's bases and the length must match exactly;
        // a choice of another size says nothing about this range.
        if (choice && choice->min <= r.start && r.start <= choice->max && choice->size == r.length())
            return choice->flags & memory_width_mask;
    }
    return 0;
}

void put_msb_first(Registers &regs, unsigned at, uint64_t v) {
    // The registers want the high byte first, the reverse of the tags' order: 0xFE400000 is stored
    // as FE 40 00 00.
    for (unsigned i = 0; i < 4; ++i) regs[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

Registers current_registers(const CurrentSettings &settings, const std::vector<OptionResource> &options,
                            const Notes &notes) {
    // Zero stands for an unused register, which is why a base or interrupt of 0 is noted below and
    // not stored.
    Registers regs{};
    // DMA registers are the exception to the zero fill, since 0 there would claim channel 0.
    for (unsigned n = 0; n < dma_slots; ++n) regs[dma_registers + n] = no_dma_channel;
    // Each kind counts its own used slots. A resource that is left out uses none, so the next one
    // takes its place without a gap.
    unsigned io = 0, irq = 0, dma = 0, memory = 0, memory32 = 0;
    for (const Current &r : settings.resources) {
        if (r.disabled) {
            notes.left_out(r.text, registers_place, "disabled");
            continue;
        }
        switch (r.kind) {
        case Kind::io:
            // Only the base is checked, because these registers have no place for a length.
            if (r.start > max_io) {
                notes.left_out(r.text, registers_place, "beyond 16-bit I/O addresses");
            } else if (r.start == 0) {
                notes.left_out(r.text, registers_place, "a base of 0 reads as none");
            } else if (io == io_slots) {
                notes.left_out(r.text, registers_place, "no I/O register left");
            } else {
                // High byte first: base 0x3F8 puts 03 at 0x60 and F8 at 0x61.
                regs[io_registers + 2 * io] = static_cast<uint8_t>(r.start >> 8);
                regs[io_registers + 2 * io + 1] = static_cast<uint8_t>(r.start);
                ++io;
            }
            break;
        case Kind::irq:
            if (r.start > 15) {
                notes.left_out(r.text, registers_place, "interrupts above 15 do not fit");
            } else if (r.start == 0) {
                notes.left_out(r.text, registers_place, "interrupt 0 reads as none");
            } else if (irq == irq_slots) {
                notes.left_out(r.text, registers_place, "no interrupt register left");
            } else {
                regs[irq_registers + 2 * irq] = static_cast<uint8_t>(r.start);
                // The type comes from the device's list of choices, because the assigned settings
                // do not tell the trigger.
                regs[irq_registers + 2 * irq + 1] = irq_type(r.start, options);
                ++irq;
            }
            break;
        case Kind::dma:
            if (r.start > 7) {
                notes.left_out(r.text, registers_place, "channels above 7 do not fit");
            } else if (r.start == no_dma_channel) {
                notes.left_out(r.text, registers_place, "channel 4 reads as none");
            } else if (dma == dma_slots) {
                notes.left_out(r.text, registers_place, "no DMA register left");
            } else {
                regs[dma_registers + dma++] = static_cast<uint8_t>(r.start);
            }
            break;
        case Kind::mem: {
            uint8_t width = memory_width(r, options);
            // The ISA registers leave out the low byte of base and length, so both must be
            // multiples of 256 and the end must lie below 16 MB.
            bool isa = r.start % 256 == 0 && r.length() % 256 == 0 && r.end <= max_memory24 && width != memory_32bit;
            if (r.start == 0) {
                notes.left_out(r.text, registers_place, "a base of 0 reads as none");
            } else if (isa && memory < memory_slots) {
                // The four blocks start at 0x40, 0x48, 0x50 and 0x58. Once they are used up, a
                // range that would fit here goes on to the 32-bit registers instead of being
                // dropped.
                unsigned at = memory_registers + memory_register_step * memory++;
                // Bits 16-23 come first, then 8-15: 0xD0000 is stored as 0D 00.
                regs[at] = static_cast<uint8_t>(r.start >> 16);
                regs[at + 1] = static_cast<uint8_t>(r.start >> 8);
                regs[at + 2] = width == memory_16bit || width == memory_8and16bit ? 0x02 : 0x00;  // range length follows
                regs[at + 3] = static_cast<uint8_t>(r.length() >> 16);
                regs[at + 4] = static_cast<uint8_t>(r.length() >> 8);
            } else if (r.end > max_memory32 || r.length() > max_memory32) {
                notes.left_out(r.text, registers_place, "beyond 32-bit addresses");
            } else if (memory32 == std::size(memory32_registers)) {
                notes.left_out(r.text, registers_place, "no memory register left");
            } else {
                // Base, control byte and length take four, one and four registers, starting here.
                unsigned at = memory32_registers[memory32++];
                put_msb_first(regs, at, r.start);
                // The width bits differ from those of the choice's flags, so they are translated:
                // 0x06 for 32-bit, 0x02 for either 16-bit form and 0 for 8-bit.
                uint8_t control = width == memory_32bit ? 0x06 : width == memory_8and16bit || width == memory_16bit ? 0x02 : 0;
                regs[at + 4] = control;  // bit 0 clear: a range length follows
                put_msb_first(regs, at + 5, r.length());
            }
            break;
        }
        case Kind::other:
            notes.left_out("\"" + std::string(r.text) + "\"", registers_place, "no such resource");
            break;
        }
    }
    return regs;
}

}  // namespace

std::optional<PnpNodeModel> linux_pnp_node(const LinuxPnpDevice &device, size_t index, std::vector<std::string> &notes) {
    Notes say{device.name, notes};
    std::vector<std::array<uint8_t, 4>> ids;
    for (std::string_view line : lines_of(device.id)) {
        std::string text(trimmed(line));
        // Only the three vendor letters are raised: "pnp0501" becomes "PNP0501", and the digits
        // after them stay as they are.
        for (size_t i = 0; i < 3 && i < text.size(); ++i)
            if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
        if (std::optional<std::array<uint8_t, 4>> id = eisa_id_from_text(text)) {
            ids.push_back(*id);
        } else {
            notes.push_back(device.name + ": ID \"" + text + "\" left out: no Plug-and-Play ID");
        }
    }
    // Bad IDs alone do not drop a device; it is left out only when none of its lines gave an ID.
    if (ids.empty()) {
        notes.push_back(device.name + ": left out: no Plug-and-Play ID");
        return std::nullopt;
    }

    PnpNodeModel node;
    // The first valid ID names the device, and the others become compatible device tags in the
    // order listed.
    node.id = ids[0];
    node.serial = 0xFFFFFFFF;
    // The number comes from the device's name where it has one, else from its position, capped so
    // that the cast cannot overflow.
    node.unit = device_number(device.name).value_or(static_cast<int32_t>(std::min<size_t>(index, INT32_MAX)));
    node.tags.push_back(id_tag(logical_device_tag, ids[0], true));
    for (size_t i = 1; i < ids.size(); ++i) node.tags.push_back(id_tag(compatible_device_tag, ids[i], false));

    CurrentSettings settings;
    if (device.resources) {
        settings = parse_resources(*device.resources);
    } else {
        notes.push_back(device.name + ": resources cannot be read: no registers, no activity");
    }
    // The firmware's choices take precedence. The assigned settings stand in for them only when no
    // choices are listed.
    if (lines_of(device.options).empty()) {
        current_tags(settings, node.tags, say);
    } else {
        option_tags(device.options, node.tags, say);
    }

    // Starts with the End tag's own first byte, type 0xF with one byte of data, because that byte
    // counts in the checksum too. Tags must not be added or changed after this.
    unsigned sum = 0x79;
    for (const Tag &tag : node.tags)
        for (uint8_t b : tag) sum += b;
    // Negating the sum and keeping the low byte gives what is missing to the next multiple of 256:
    // a sum of 0x3F0 needs 0x10.
    node.tags.push_back(Tag{0x79, static_cast<uint8_t>(-sum)});  // the node's bytes add up to 0

    // Counted after the End tag is in place, so the size covers the checksum as well.
    size_t total = 0;
    for (const Tag &tag : node.tags) total += tag.size();
    node.size = static_cast<int32_t>(std::min<size_t>(total, INT32_MAX));
    node.resources = static_cast<int32_t>(std::min<size_t>(node.tags.size(), INT32_MAX));
    node.devices = 1;
    if (device.resources) {
        // Registers and activity are appended in pairs in both branches, so the two lists keep the
        // same length, with nullopt for what could not be read.
        node.registers.emplace_back(current_registers(settings, all_options(device.options), say));
        node.active.push_back(settings.active);
    } else {
        node.registers.emplace_back(std::nullopt);
        node.active.emplace_back(std::nullopt);
    }
    return node;
}

std::optional<PnpModel> linux_pnp_model(const std::string &devices_dir, std::vector<std::string> &notes) {
    DirectoryNames listed = directory_names(devices_dir);
    // No model is returned only when the directory cannot be listed; an empty directory gives a
    // model without nodes.
    if (listed.error) return std::nullopt;

    PnpModel bus;
    bus.type = 2;  // the operating system configured the devices
    for (const std::string &name : listed.names) {
        std::string base = devices_dir + "/" + name + "/";
        LinuxPnpDevice device;
        device.name = name;
        KernelText id = read_kernel_text(base + "id", kernel_file_limit);
        // The IDs are the one file a device cannot do without; the other two may be missing.
        if (!id.ok()) {
            notes.push_back(name + ": left out: its IDs cannot be read");
            continue;
        }
        device.id = std::move(id.text);
        // The error is not looked at: empty options make linux_pnp_node describe the assigned
        // settings instead.
        device.options = std::move(read_kernel_text(base + "options", kernel_file_limit).text);
        // Left unset on failure, so that linux_pnp_node can tell unreadable resources from a
        // device that has none.
        if (KernelText resources = read_kernel_text(base + "resources", kernel_file_limit); resources.ok())
            device.resources = std::move(resources.text);
        // The index counts the nodes kept so far, not the directory's entries, so devices that
        // were left out make no gap in the fallback numbers.
        if (std::optional<PnpNodeModel> node = linux_pnp_node(device, bus.nodes.size(), notes)) {
            // Holds the size of the largest node, not a total; it is taken before the node is
            // moved into the list.
            bus.node_size = std::max(bus.node_size, static_cast<uint32_t>(node->size));
            bus.nodes.push_back(std::move(*node));
        }
    }
    // Taken after the loop, so it counts the nodes kept and not the names listed.
    bus.node_count = static_cast<uint32_t>(bus.nodes.size());
    return bus;
}

}  // namespace platform
