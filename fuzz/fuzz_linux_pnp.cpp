// SPDX-License-Identifier: GPL-2.0-or-later
// The Plug-and-Play driver of a Linux machine: a device's id, options and
// resources files (pieces separated by "%%" lines; "!" for a resources file
// that cannot be read) rebuilt as resource data and registers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/pnp_sysfs.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string_view> pieces = fuzz::split_files({reinterpret_cast<const char *>(data), size}, 3);
    platform::LinuxPnpDevice device;
    device.name = "00:01";
    device.id = std::string(pieces[0]);
    device.options = std::string(pieces[1]);
    if (pieces[2] != "!" && pieces[2] != "!\n") device.resources = std::string(pieces[2]);
    std::vector<std::string> notes;
    std::optional<platform::PnpNodeModel> node = platform::linux_pnp_node(device, 0, notes);
    if (!node) return 0;

    // Every tag's header tells its own length, the last one is the end tag,
    // and the node's bytes add up to 0.
    unsigned sum = 0;
    size_t total = 0;
    for (const std::vector<uint8_t> &tag : node->tags) {
        if (tag.empty()) __builtin_trap();
        size_t expected = tag[0] & 0x80 ? (tag.size() >= 3 ? 3u + (tag[1] | tag[2] << 8) : 0) : 1u + (tag[0] & 7);
        if (expected != tag.size()) __builtin_trap();
        for (uint8_t b : tag) sum += b;
        total += tag.size();
    }
    if (node->tags.back().size() != 2 || node->tags.back()[0] != 0x79 || sum % 256 != 0) __builtin_trap();
    if (node->size != static_cast<int32_t>(total) || node->registers.size() != 1 || node->active.size() != 1)
        __builtin_trap();
    if (node->registers[0].has_value() != device.resources.has_value()) __builtin_trap();
    return 0;
}
