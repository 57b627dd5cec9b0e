// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pnp_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/pnp.h"

namespace platform {
namespace {

// Answers driver commands from a constant model, in ioctl style. A request is copied from the
// caller's argument into a local record, its node is looked up, and results are copied back only
// after the checks pass, so a failed request leaves the argument as it was. Node numbers count
// from 1: with three nodes, 1 gives nodes[0], while 0 and 4 give null.
const PnpNodeModel *find_node(const PnpModel &bus, int32_t number) {
    if (number < 1 || static_cast<size_t>(number) > bus.nodes.size()) return nullptr;
    return &bus.nodes[static_cast<size_t>(number) - 1];
}

int fail_with(int error) {
    errno = error;
    return -1;
}

}  // namespace

int pnp_model_ioctl(const PnpModel &bus, unsigned long command, void *argument) {
    // Checked first, so a command listed as failing gives EIO even when its argument is null.
    if (std::find(bus.failing.begin(), bus.failing.end(), command) != bus.failing.end()) return fail_with(EIO);
    if (!argument) return fail_with(ENXIO);
    switch (command) {
    case pnp::PNP_BUS_PRESENT: {
        // The count is the model's own field, not nodes.size(), so the two may differ.
        pnp::BusRecord record{bus.type, bus.node_size, bus.node_count};
        memcpy(argument, &record, sizeof record);
        return 0;
    }
    case pnp::PNP_FIND_UNIT: {
        pnp::UnitRecord record;
        memcpy(&record, argument, sizeof record);
        const PnpNodeModel *node = find_node(bus, record.key.node);
        if (!node) return fail_with(ENXIO);
        memcpy(record.key.vendor_id, node->id.data(), 4);
        record.key.serial = node->serial;
        record.key.unit = node->unit;
        record.node_size = node->size;
        record.resources = node->resources;
        record.devices = node->devices;
        memcpy(argument, &record, sizeof record);
        return 0;
    }
    case pnp::PNP_READ_TAG: {
        pnp::TagRequest request;
        memcpy(&request, argument, sizeof request);
        const PnpNodeModel *node = find_node(bus, request.key.node);
        if (!node || request.tag_index < 0 || static_cast<size_t>(request.tag_index) >= node->tags.size())
            return fail_with(ENXIO);
        // A null buffer is accepted with length 0; the request then succeeds with no bytes copied.
        if (!request.buffer && request.length) return fail_with(ENXIO);
        const std::vector<uint8_t> &tag = node->tags[static_cast<size_t>(request.tag_index)];
        // A 12-byte tag read into an 8-byte buffer yields its first 8 bytes and a length of 8.
        size_t copied = std::min<size_t>(tag.size(), request.length);
        if (copied) memcpy(request.buffer, tag.data(), copied);
        request.length = static_cast<uint32_t>(copied);
        memcpy(argument, &request, sizeof request);
        return 0;
    }
    case pnp::PNP_READ_REGS: {
        pnp::RegsRequest request;
        memcpy(&request, argument, sizeof request);
        const PnpNodeModel *node = find_node(bus, request.key.node);
        // A device past the end of the list and one with an empty slot fail alike.
        if (!node || request.device >= node->registers.size() || !node->registers[request.device])
            return fail_with(ENXIO);
        if (!request.buffer && request.count) return fail_with(ENXIO);
        const std::array<uint8_t, 256> &regs = *node->registers[request.device];
        for (unsigned i = 0; i < request.count; ++i) {
            // The sum is wider than a byte, so it does not wrap: first 0xF0 with count 0x20 runs
            // to 0x10F, and the last 16 bytes read as 0.
            unsigned reg = request.first + i;
            request.buffer[i] = reg < regs.size() ? regs[reg] : 0;
        }
        return 0;
    }
    case pnp::PNP_READ_ACTIVE: {
        pnp::ActiveRequest request;
        memcpy(&request, argument, sizeof request);
        const PnpNodeModel *node = find_node(bus, request.key.node);
        if (!node || request.device >= node->active.size() || !node->active[request.device])
            return fail_with(ENXIO);
        // The optional says whether the flag is known, its value what it is: a known false
        // succeeds with 0.
        request.active = *node->active[request.device] ? 1 : 0;
        memcpy(argument, &request, sizeof request);
        return 0;
    }
    default:
        return fail_with(ENXIO);
    }
}

}  // namespace platform
