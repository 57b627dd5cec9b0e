// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/console_input.h"

#include <sys/utsname.h>

#include <cstring>

#include "platform/linux/console.h"
#include "platform/linux/kernel_text.h"

namespace platform {
namespace {

// Event codes of the kernel's input interface.
constexpr unsigned rel_x = 0x00, rel_y = 0x01, abs_x = 0x00, abs_y = 0x01;
// A button or a touch makes absolute X and Y a pointer's, not a joystick's.
constexpr unsigned pointer_buttons[] = {
    0x110,  // BTN_LEFT
    0x140,  // BTN_TOOL_PEN
    0x145,  // BTN_TOOL_FINGER
    0x14a,  // BTN_TOUCH
    0x14b,  // BTN_STYLUS
};

struct BusRow {
    uint16_t bus;
    const char *name;
};
constexpr BusRow buses[] = {
    {0x01, "pci"},      {0x02, "isapnp"},  {0x03, "usb"},     {0x04, "hil"},     {0x05, "bluetooth"},
    {0x06, "virtual"},  {0x10, "isa"},     {0x11, "i8042"},   {0x12, "xtkbd"},   {0x13, "rs232"},
    {0x14, "gameport"}, {0x15, "parport"}, {0x16, "amiga"},   {0x17, "adb"},     {0x18, "i2c"},
    {0x19, "host"},     {0x1A, "gsc"},     {0x1B, "atari"},   {0x1C, "spi"},     {0x1D, "rmi"},
    {0x1E, "cec"},      {0x1F, "ishtp"},   {0x20, "amd-sfh"},
};

// A word of hexadecimal digits that fits max_digits.
std::optional<uint64_t> hex_number(std::string_view s, size_t max_digits) {
    // The limit counts digits, not the value: with max_digits 4, "0011" may pass but "00011" is
    // refused.
    return s.size() <= max_digits ? hex_value(s) : std::nullopt;
}

// "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41"
void identity_line(std::string_view rest, InputDevice &d) {
    // The fields may come in any order. A word without '=' or with a value that is not a short
    // hexadecimal number leaves its field as it was.
    for (std::string_view w : words(rest, " \t")) {
        size_t eq = w.find('=');
        if (eq == std::string_view::npos) continue;
        std::optional<uint64_t> value = hex_number(w.substr(eq + 1), 4);
        if (!value) continue;
        auto v = static_cast<uint16_t>(*value);
        std::string_view key = w.substr(0, eq);
        if (key == "Bus") d.bus = v;
        if (key == "Vendor") d.vendor = v;
        if (key == "Product") d.product = v;
        if (key == "Version") d.version = v;
    }
}

std::string after(std::string_view rest, std::string_view key) {
    return rest.substr(0, key.size()) == key ? std::string(rest.substr(key.size())) : std::string();
}

std::string handler(const InputDevice &d, std::string_view prefix) {
    // The first match in the listed order wins. The number is required, so "mouse0" answers to the
    // prefix "mouse" but a bare "mouse" does not.
    for (const std::string &h : d.handlers)
        if (numbered_name(h, prefix)) return h;
    return {};
}

// The device's name under /sys/class/input ("input3"), from its sysfs path.
std::string sysfs_name(const InputDevice &d) {
    std::string_view path = d.sysfs;
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A last component of another form gives an empty name, which callers take as having no sysfs
    // entry to look up.
    return numbered_name(last, "input") ? std::string(last) : std::string();
}

unsigned kernel_word_bits() {
    struct utsname u;
    // A machine name such as x86_64 or aarch64 gives 64 and i686 gives 32; if uname fails, the
    // width of this program's own long stands in.
    if (uname(&u) != 0) return sizeof(long) * 8;
    return strstr(u.machine, "64") ? 64 : 32;
}

}  // namespace

// Splits the text into blocks at blank lines. A device is added at the first tagged line after a
// blank one, so repeated blank lines do not create empty devices.
std::vector<InputDevice> parse_input_devices(std::string_view text) {
    std::vector<InputDevice> devices;
    bool open = false;
    while (!text.empty()) {
        std::string_view line = take_line(text);
        // Done before the blank test, or a line holding just a carriage return would not close the
        // block.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            open = false;
            continue;
        }
        // The length test comes first so that both indexes are in range. A line of another shape
        // is skipped without opening or closing a device.
        if (line.size() < 3 || line[1] != ':' || line[2] != ' ') continue;
        if (!open) {
            devices.emplace_back();
            open = true;
        }
        // Taken afresh for each line, because emplace_back may move the devices.
        InputDevice &d = devices.back();
        std::string_view rest = line.substr(3);
        switch (line[0]) {
        case 'I':
            identity_line(rest, d);
            break;
        case 'N':
            if (rest.substr(0, 6) == "Name=\"") {
                rest.remove_prefix(6);
                // Searches from the end, so quotes inside the name are kept. With no closing
                // quote, close is npos and the rest of the line becomes the name.
                size_t close = rest.rfind('"');
                d.name = std::string(rest.substr(0, close));
            }
            break;
        case 'P':
            d.phys = after(rest, "Phys=");
            break;
        case 'S':
            d.sysfs = after(rest, "Sysfs=");
            break;
        case 'H':
            if (rest.substr(0, 9) == "Handlers=")
                for (std::string_view w : words(rest.substr(9), " \t")) d.handlers.emplace_back(w);
            break;
        case 'B':
            if (size_t eq = rest.find('='); eq != std::string_view::npos && eq > 0)
                d.bitmaps[std::string(rest.substr(0, eq))] = std::string(rest.substr(eq + 1));
            break;
        default:
            break;
        }
    }
    return devices;
}

// The words run from the most significant to the least, so bit 0 is in the last one. For BTN_LEFT,
// 0x110 or 272, with 64-bit words, index is 4 and the bit within the word is 16; in "70000 0 0 0
// 0" that is the first word, where bit 16 is set. Read as 32-bit words the index would be 8, past
// the end, so word_bits must match the text.
bool bitmap_has(std::string_view bitmap, unsigned bit, unsigned word_bits) {
    if (word_bits != 32 && word_bits != 64) return false;
    std::vector<std::string_view> ws = words(bitmap, " \t");
    size_t index = bit / word_bits;
    // High words may be left out of the text, so a bit beyond those given counts as clear.
    if (index >= ws.size()) return false;
    std::optional<uint64_t> word = hex_number(ws[ws.size() - 1 - index], word_bits / 4);
    return word && (*word >> (bit % word_bits) & 1);
}

// The tests go from the surest sign to the weakest: a mouse handler settles it without bitmaps,
// then relative X and Y together (REL=3 has both bits), then absolute X and Y with one of the
// pointer buttons.
bool is_mouse(const InputDevice &d, unsigned word_bits) {
    if (!handler(d, "mouse").empty()) return true;
    auto has = [&](const char *map, unsigned bit) {
        auto it = d.bitmaps.find(map);
        return it != d.bitmaps.end() && bitmap_has(it->second, bit, word_bits);
    };
    if (has("REL", rel_x) && has("REL", rel_y)) return true;
    if (!has("ABS", abs_x) || !has("ABS", abs_y)) return false;
    for (unsigned button : pointer_buttons)
        if (has("KEY", button)) return true;
    return false;
}

std::string input_bus_name(uint16_t bus) {
    for (const BusRow &row : buses)
        if (row.bus == bus) return row.name;
    // A number not in the table keeps its value in the name: 0x21 gives "bus-0021", eight
    // characters, well within the buffer.
    char name[16];
    snprintf(name, sizeof name, "bus-%04x", bus);
    return name;
}

// Adds one line to each of the two texts per pointing device, joined by the type. A USB mouse
// input3 with handlers mouse0 and event2 and driver usbhid gives "mouse0 input3" and "input3
// /dev/input/event2 usb usbhid", followed by its name if it has one.
MouseFiles mouse_files(const std::vector<InputDevice> &devices, unsigned word_bits,
                       const std::map<std::string, std::string> &drivers) {
    MouseFiles files;
    size_t pointers = 0;
    for (const InputDevice &d : devices) {
        if (!is_mouse(d, word_bits)) continue;
        // Counts pointers that have a sysfs name as well, so if the second pointer lacks one it
        // becomes "pointer2".
        ++pointers;
        std::string type = sysfs_name(d);
        if (type.empty()) type = "pointer" + std::to_string(pointers);
        const std::string mouse = handler(d, "mouse"), event = handler(d, "event");
        // The terminal prefers the mouse handler, while the port below prefers the event handler.
        // With neither, the terminal is the type and the port is the physical path made into one
        // word, or "-" if that is empty.
        const std::string terminal = !mouse.empty() ? mouse : !event.empty() ? event : type;
        const std::string port = !event.empty()   ? "/dev/input/" + event
                                 : !mouse.empty() ? "/dev/input/" + mouse
                                                  : console_word(d.phys);
        const std::string bus = input_bus_name(d.bus);
        // The map is keyed by sysfs name, so a made-up "pointer2" is not found and the bus name
        // fills the driver column.
        auto driver = drivers.find(type);
        files.ttys += terminal + " " + type + "\n";
        files.devices += type + " " + port + " " + bus + " " +
                         (driver != drivers.end() && !driver->second.empty() ? console_word(driver->second) : bus);
        if (!d.name.empty()) files.devices += " NAME=\"" + console_quoted(d.name) + "\"";
        files.devices += "\n";
    }
    return files;
}

ConsoleFiles input_console_files(const LinuxRoots &roots, std::vector<std::string> &notes) {
    std::optional<std::string> text = read_console_fact(roots.proc + "/bus/input/devices", notes);
    if (!text) return {};
    std::vector<InputDevice> devices = parse_input_devices(*text);
    // Filled for every device with a sysfs name, mouse or not. A link that does not resolve is
    // stored as an empty string, which mouse_files treats like a missing driver.
    std::map<std::string, std::string> drivers;
    for (const InputDevice &d : devices)
        if (std::string name = sysfs_name(d); !name.empty())
            drivers[name] = link_target_name(roots.sys + "/class/input/" + name + "/device/driver").value_or("");
    MouseFiles files = mouse_files(devices, kernel_word_bits(), drivers);
    // Without a mouse no file is given at all, so opening either path fails with ENOENT instead of
    // yielding a lone heading. Testing ttys is enough, as both texts grow together.
    if (files.ttys.empty()) return {};
    return {{"/usr/lib/event/ttys", "# The mice of the input layer (/proc/bus/input/devices)\n" + files.ttys},
            {"/usr/lib/event/devices", files.devices}};
}

}  // namespace platform
