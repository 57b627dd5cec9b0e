// SPDX-License-Identifier: GPL-2.0-or-later
// Plug-and-Play resource data through the decoder, tag by tag as the ISA
// report hands it over, each tag in a buffer of exactly the length the
// driver returned. The logical devices' registers and activity flags come
// from the image's driver.
//
// Input, after an optional options line: a byte n, then n register bytes
// (registers 0x40 onwards of every logical device; a device whose number
// is odd has none), then the resource data. The data is cut into tags the
// way their headers say, the last one at the end of the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/pnp.h"
#include "reports/pnp_driver.h"
#include "reports/pnp_resources.h"
#include "support.h"

namespace {

std::vector<std::span<const uint8_t>> cut_tags(std::span<const uint8_t> data) {
    std::vector<std::span<const uint8_t>> tags;
    while (!data.empty()) {
        size_t length = data[0] & 0x80 ? 3 + (data.size() >= 3 ? (data[1] | data[2] << 8) : 0) : 1 + (data[0] & 7);
        length = std::min(length, data.size());
        tags.push_back(data.first(length));
        data = data.subspan(length);
    }
    return tags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view rest = fuzz::take_options({reinterpret_cast<const char *>(data), size});
    std::span<const uint8_t> input(reinterpret_cast<const uint8_t *>(rest.data()), rest.size());
    if (input.empty()) return 0;
    size_t reg_count = std::min<size_t>(input[0], std::min<size_t>(input.size() - 1, 0xC0));
    std::span<const uint8_t> regs = input.subspan(1, reg_count);
    auto tags = cut_tags(input.subspan(1 + reg_count));
    if (tags.size() > 256) tags.resize(256);

    // Four logical devices: even ones answer the registers and are active,
    // odd ones refuse both.
    std::string registers = "{";
    for (size_t i = 0; i < regs.size(); ++i)
        registers += (i ? ", \"" : "\"") + std::to_string(0x40 + i) + "\": " + std::to_string(regs[i]);
    registers += "}";
    std::string json = R"({"pnp": {"type": 1, "nodes": [{"id": "PNP0c02", "tags": [)";
    for (size_t i = 0; i < tags.size(); ++i) json += (i ? ", \"" : "\"") + fuzz::hex(tags[i]) + "\"";
    json += "], \"registers\": [" + registers + ", null, " + registers + ", null], ";
    json += "\"active\": [true, null, false, null]}]}}";
    fuzz::reset_image(json);
    fuzz::use_image();
    pnpFd = -1;
    if (open_PnP() != 0) __builtin_trap();

    reset_decoder();
    pnp::NodeKey key{};
    key.vendor_id[0] = 0x41;
    key.vendor_id[1] = 0xd0;
    key.vendor_id[2] = 0x0c;
    key.vendor_id[3] = 0x02;
    key.serial = 0xffffffff;
    key.node = 1;
    for (size_t index = 0; index < tags.size() && !endFound; ++index) {
        std::vector<uint8_t> exact(tags[index].begin(), tags[index].end());
        pnp::TagRequest request{};
        request.key = key;
        request.tag_index = static_cast<int32_t>(index);
        request.length = static_cast<uint32_t>(exact.size());
        request.buffer = exact.data();
        if (exact[0] & 0x80) {
            LargeRes(fuzz::sink(), static_cast<int>(index), request);
        } else {
            SmallRes(fuzz::sink(), static_cast<int>(index), request);
        }
    }
    return 0;
}
