// SPDX-License-Identifier: GPL-2.0-or-later
// The whole ISA Plug-and-Play report against a driver made from the input:
// its bus record (type, node size, node count) and nodes with resource data
// the driver hands over tag by tag, cut to the report's buffer as a driver
// would. This reaches what the decoder target cannot: the buffer the report
// sizes from the driver's node size, the tag loop, the totals.
//
// Input, after an optional options line: type (1 byte), node size (4 bytes,
// little-endian), node count (1 byte), then nodes: 4 ID bytes, a 16-bit
// little-endian length and that many bytes of resource data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "common/settings.h"
#include "data/eisa_data.h"
#include "reports/isa.h"
#include "reports/reports.h"
#include "support.h"

namespace {

constexpr char database[] = "CTL Creative Labs\n+0031 Sound Blaster 16\nPNP Generic\n+0501 Serial port\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view rest = fuzz::take_options({reinterpret_cast<const char *>(data), size});
    std::span<const uint8_t> in(reinterpret_cast<const uint8_t *>(rest.data()), rest.size());
    if (in.size() < 6) return 0;
    uint32_t node_size = static_cast<uint32_t>(in[1] | in[2] << 8 | in[3] << 16) | static_cast<uint32_t>(in[4]) << 24;
    std::string json = "{\"hostname\": \"fuzz\", \"time\": 0, \"pnp\": {\"type\": " + std::to_string(in[0]) +
                       ", \"node_size\": " + std::to_string(node_size) + ", \"node_count\": " + std::to_string(in[5]) +
                       ", \"nodes\": [";
    in = in.subspan(6);
    for (int node = 0; node < 8 && in.size() >= 6; ++node) {
        std::span<const uint8_t> id = in.first(4);
        size_t length = std::min<size_t>(static_cast<size_t>(in[4] | in[5] << 8), in.size() - 6);
        std::span<const uint8_t> resources = in.subspan(6, length);
        in = in.subspan(6 + length);
        std::string tags;
        for (int n = 0; !resources.empty() && n < 512; ++n) {
            size_t t = resources[0] & 0x80 ? 3 + (resources.size() >= 3 ? (resources[1] | resources[2] << 8) : 0)
                                           : 1 + (resources[0] & 7);
            t = std::min(t, resources.size());
            tags += (tags.empty() ? "\"" : ", \"") + fuzz::hex(resources.first(t)) + "\"";
            resources = resources.subspan(t);
        }
        std::string regs = "{\"0x70\": " + std::to_string(id[0] & 15) + ", \"0x71\": " + std::to_string(id[1] & 3) +
                           ", \"0x60\": " + std::to_string(id[2]) + ", \"0x61\": " + std::to_string(id[3]) +
                           ", \"0x74\": 4, \"0x75\": " + std::to_string(id[0] >> 5) + "}";
        json += std::string(node ? ", " : "") + "{\"id\": [" + std::to_string(id[0]) + ", " + std::to_string(id[1]) +
                ", " + std::to_string(id[2]) + ", " + std::to_string(id[3]) + "], \"tags\": [" + tags +
                "], \"registers\": [" + regs + ", null, " + regs + "], \"active\": [true, null, false]}";
    }
    json += "]}}";
    fuzz::reset_image(json);
    fuzz::write_image_file("usr/lib/tavo/eisa.cfg", database);
    fuzz::use_image();
    reset_isa_state();
    reset_eisa_data();
    lib_dir = "/usr/lib/tavo";
    report_isa(fuzz::sink());
    lib_dir = nullptr;
    return 0;
}
