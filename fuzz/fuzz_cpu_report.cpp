// SPDX-License-Identifier: GPL-2.0-or-later
// The cpu report on whatever the processors answer: the identification
// leaves 0 to 2 (vendor, family and features, the cache descriptors) and
// the counter's rate, for up to four processors.
//
// Input, after an optional options line: the processor count the platform
// reports (a signed byte), then per processor 13 little-endian words: the
// four registers of leaves 0, 1 and 2, and the counter's ticks per second.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "reports/reports.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view rest = fuzz::take_options({reinterpret_cast<const char *>(data), size});
    std::span<const uint8_t> in(reinterpret_cast<const uint8_t *>(rest.data()), rest.size());
    if (in.empty()) return 0;
    int num_cpu = static_cast<int8_t>(in[0]);
    in = in.subspan(1);
    auto word = [&in](size_t i) -> uint32_t {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v |= static_cast<uint32_t>(4 * i + k < in.size() ? in[4 * i + k] : 0) << (8 * k);
        return v;
    };
    std::string cpus;
    size_t count = std::clamp<size_t>((in.size() + 51) / 52, 1, 4);
    for (size_t c = 0; c < count; ++c) {
        size_t w = c * 13;
        std::string leaves;
        for (int leaf = 0; leaf < 3; ++leaf) {
            leaves += (leaf ? ", \"" : "\"") + std::to_string(leaf) + "\": [";
            for (int r = 0; r < 4; ++r) leaves += (r ? ", " : "") + std::to_string(word(w + 4 * leaf + r));
            leaves += "]";
        }
        cpus += (c ? ", " : "") + std::string("{\"cpuid\": {") + leaves + "}, \"tsc_hz\": " + std::to_string(word(w + 12)) + "}";
    }
    std::string json = "{\"hostname\": \"fuzz\", \"time\": 0, \"num_cpu\": " + std::to_string(num_cpu) + ", \"cpus\": [" +
                       cpus + "]}";
    fuzz::reset_image(json);
    fuzz::use_image();
    report_cpu(fuzz::sink());
    return 0;
}
