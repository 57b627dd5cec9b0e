// SPDX-License-Identifier: GPL-2.0-or-later
// The Plug-and-Play driver's commands and request records. All fields are
// little-endian; "all ones" is 0xffffffff (or -1 for signed fields). The
// buffer fields hold the caller's buffer address, a full pointer here.
#pragma once

#include <cstdint>
#include <string_view>

namespace pnp {

constexpr unsigned long PNP_BUS_PRESENT = 0x506E5081;
constexpr unsigned long PNP_FIND_UNIT = 0x506E5082;
constexpr unsigned long PNP_READ_TAG = 0x506E5083;
constexpr unsigned long PNP_READ_REGS = 0x506E5085;
constexpr unsigned long PNP_READ_ACTIVE = 0x506E5087;

// The commands by name, as machine images name them.
struct CommandName {
    std::string_view name;
    unsigned long number;
};
constexpr CommandName command_names[] = {
    {"PNP_BUS_PRESENT", PNP_BUS_PRESENT}, {"PNP_FIND_UNIT", PNP_FIND_UNIT},     {"PNP_READ_TAG", PNP_READ_TAG},
    {"PNP_READ_REGS", PNP_READ_REGS},     {"PNP_READ_ACTIVE", PNP_READ_ACTIVE},
};

struct BusRecord {
    uint32_t type;        // 0 none, 1 BIOS, 2 OS
    uint32_t node_size;
    uint32_t node_count;
};
static_assert(sizeof(BusRecord) == 12);

// The fields that name one node, shared by every per-node request.
struct NodeKey {
    uint8_t vendor_id[4];  // EISA compressed ID, byte 0 first
    uint32_t serial;
    int32_t unit;
    int32_t node;          // counted from 1
};
static_assert(sizeof(NodeKey) == 16);

struct UnitRecord {
    NodeKey key;
    int32_t node_size;
    int32_t resources;
    uint8_t devices;
    uint8_t unused[3];
};
static_assert(sizeof(UnitRecord) == 28);

struct TagRequest {
    NodeKey key;
    int32_t tag_index;
    uint32_t length;       // in: buffer size; out: bytes of the tag placed in it
    uint8_t *buffer;
};

struct RegsRequest {
    NodeKey key;
    uint8_t device;        // logical device number
    uint8_t first;         // first register, 0x40
    uint8_t count;         // register count, 0xC0
    uint8_t unused;
    uint8_t *buffer;
};

struct ActiveRequest {
    NodeKey key;
    uint8_t device;
    uint8_t active;        // out: non-zero when the logical device is active
    uint8_t unused[2];
};
static_assert(sizeof(ActiveRequest) == 20);

}  // namespace pnp
