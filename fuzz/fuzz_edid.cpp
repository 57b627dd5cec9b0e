// SPDX-License-Identifier: GPL-2.0-or-later
// The EDID decoder on whatever bytes a monitor gives, and the monitor file
// written from what it decoded.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/console_display.h"
#include "platform/linux/edid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<std::string> notes;
    std::optional<platform::Edid> edid = platform::decode_edid(bytes, notes);
    if (!edid) {
        if (notes.size() != 1) __builtin_trap();
        return 0;
    }
    // Nothing is trusted beyond what was given and what adds up.
    if (edid->checksum_ok && size < platform::edid_block_size) __builtin_trap();
    if (!edid->checksum_ok && (edid->preferred || !edid->name.empty() || !edid->extensions.empty())) __builtin_trap();
    if (edid->extensions.size() > edid->extensions_declared ||
        (size > 0 && edid->extensions.size() > (size - 1) / platform::edid_block_size))
        __builtin_trap();
    for (const platform::EdidExtension &e : edid->extensions)
        if (!e.checksum_ok && !e.timings.empty()) __builtin_trap();
    for (const std::string *text : {&edid->name, &edid->serial_text, &edid->text})
        for (char c : *text)
            if (c < 0x20 || c > 0x7E) __builtin_trap();

    // The monitor's file: lines the report reads whole (shorter than its
    // 256-byte buffer), with nothing but printable text in them.
    platform::DisplayCard card{"card0", "1234", "1111", 0x1234, 0x1111, "drv", "", 32, {}};
    card.outputs.push_back({"card0-HDMI-A-1", true, platform::DisplayMode{1, 1, 1, false}, bytes});
    card.outputs.push_back({"card0-HDMI-A-2", true, std::nullopt, bytes});
    std::map<std::string, std::string> files = platform::display_files({card}, {}, notes);
    for (const auto &[path, text] : files) {
        size_t line = 0;
        for (char c : text) {
            if (c == '\n') {
                line = 0;
                continue;
            }
            if (++line > 255 || static_cast<unsigned char>(c) < 0x20) __builtin_trap();
        }
    }
    return 0;
}
