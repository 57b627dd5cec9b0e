// SPDX-License-Identifier: GPL-2.0-or-later
// The mice of a Linux machine, from the input layer's device list
// (/proc/bus/input/devices): every device that has a mouse handler or is a
// pointer with relative or absolute axes, each as an assignment of the
// input-event files with a description line of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One block of /proc/bus/input/devices.
struct InputDevice {
    uint16_t bus = 0, vendor = 0, product = 0, version = 0;  // "I:"
    std::string name;                                        // "N: Name=..."
    std::string phys;                                        // "P: Phys="
    std::string sysfs;                                       // "S: Sysfs="
    std::vector<std::string> handlers;                       // "H: Handlers="
    std::map<std::string, std::string> bitmaps;              // "B: KEY=..." and the like
};

// The devices of the list in its order. Lines that are not of its syntax are
// passed over; a block ends at a blank line.
std::vector<InputDevice> parse_input_devices(std::string_view text);

// Whether a capability bitmap as the kernel prints it (hexadecimal words of
// word_bits bits, the most significant first) has bit set.
bool bitmap_has(std::string_view bitmap, unsigned bit, unsigned word_bits);

// Whether the device is a mouse: a mouseN handler, or a pointer's axes
// (relative X and Y, or absolute X and Y with a button or touch).
bool is_mouse(const InputDevice &device, unsigned word_bits);

// The name of a bus number of the "I:" line ("usb" for 3).
std::string input_bus_name(uint16_t bus);

// The input-event files for the mice among devices: ttys (a terminal, the
// mouse's handler node, and its type) and devices (the type, its port, bus,
// driver and name). drivers gives the kernel driver of a device by its
// sysfs name ("input3"); a device without one is named by its bus.
struct MouseFiles {
    std::string ttys, devices;
};
MouseFiles mouse_files(const std::vector<InputDevice> &devices, unsigned word_bits,
                       const std::map<std::string, std::string> &drivers);

}  // namespace platform
