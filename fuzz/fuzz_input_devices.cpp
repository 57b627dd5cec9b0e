// SPDX-License-Identifier: GPL-2.0-or-later
// The input layer's device list (/proc/bus/input/devices) of any text, and
// the input-event files written for the mice found in it. A first byte
// chooses the kernel's word width of the capability bitmaps.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/console_input.h"

namespace {

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) __builtin_trap();  // every line ends
        out.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const unsigned word_bits = data[0] & 1 ? 32 : 64;
    std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::vector<platform::InputDevice> devices = platform::parse_input_devices(text);
    size_t mice = 0;
    for (const platform::InputDevice &d : devices) {
        if (platform::is_mouse(d, word_bits)) ++mice;
        for (const std::string &h : d.handlers)
            if (h.empty() || h.find_first_of(" \t\n") != std::string::npos) __builtin_trap();
    }
    std::map<std::string, std::string> drivers = {{"input1", "a \"driver\"\n"}, {"input2", ""}};
    platform::MouseFiles files = platform::mouse_files(devices, word_bits, drivers);
    // One assignment and one description a mouse; each assignment a terminal
    // and a type that fit the report's 256-byte lines, each description a
    // type, port, bus and driver before a name that is one quoted text.
    std::vector<std::string_view> ttys = lines(files.ttys), described = lines(files.devices);
    if (ttys.size() != mice || described.size() != mice) __builtin_trap();
    for (size_t i = 0; i < mice; ++i) {
        std::string_view t = ttys[i], d = described[i];
        if (t.size() > 255 || t.find(' ') == std::string_view::npos || t.find('\t') != std::string_view::npos)
            __builtin_trap();
        std::string_view type = t.substr(t.find(' ') + 1);
        if (type.empty() || type.find(' ') != std::string_view::npos) __builtin_trap();
        if (d.substr(0, type.size() + 1) != std::string(type) + " ") __builtin_trap();
        size_t name = d.find(" NAME=\"");
        std::string_view words = d.substr(0, name);
        size_t blanks = 0;
        for (char c : words) blanks += c == ' ';
        if (blanks != 3 || words.find_first_of("\t\"") != std::string_view::npos) __builtin_trap();
        if (name != std::string_view::npos) {
            std::string_view quoted = d.substr(name + 7);
            if (quoted.empty() || quoted.back() != '"' || quoted.substr(0, quoted.size() - 1).find('"') != std::string_view::npos)
                __builtin_trap();
        }
        if (d.back() == '\\') __builtin_trap();  // would join the next line to it
    }
    return 0;
}
