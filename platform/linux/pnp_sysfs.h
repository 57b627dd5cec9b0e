// SPDX-License-Identifier: GPL-2.0-or-later
// The Plug-and-Play driver of a Linux machine. Linux's PnP layer lists the
// devices the firmware describes under /sys/bus/pnp/devices, one directory a
// device ("00:04") holding its IDs ("id"), the settings the firmware allows
// ("options") and those assigned now ("resources"). Here they are rebuilt as
// the driver's model: every node's Plug-and-Play resource data and its
// logical device's configuration registers. What neither can hold is left
// out, and a note names the device and the resource.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/pnp_model.h"

namespace platform {

// One device's files as Linux prints them.
struct LinuxPnpDevice {
    std::string name;  // the directory's name, "00:04"
    std::string id;
    std::string options;
    std::optional<std::string> resources;  // nullopt: the file cannot be read
};

// The node of one device, the index-th of its bus: nullopt (and a note) when
// none of its IDs is a Plug-and-Play ID. Its unit is the device number of
// its name (4 for "00:04"), else the index.
std::optional<PnpNodeModel> linux_pnp_node(const LinuxPnpDevice &device, size_t index, std::vector<std::string> &notes);

// The bus of the devices under a directory such as /sys/bus/pnp/devices,
// nodes in the order of the devices' names; nullopt when it cannot be listed.
std::optional<PnpModel> linux_pnp_model(const std::string &devices_dir, std::vector<std::string> &notes);

}  // namespace platform
