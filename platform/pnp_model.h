// SPDX-License-Identifier: GPL-2.0-or-later
// One model of a Plug-and-Play driver's answers: the bus record, and per
// node its ID, counts, resource tags, configuration registers and active
// flags. Both drivers answer from it: a machine image's (machine.json's pnp
// object) and any driver built from what the platform knows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct PnpNodeModel {
    std::array<uint8_t, 4> id{};
    uint32_t serial = 0xFFFFFFFF;
    int32_t unit = 0;
    int32_t size = 0;
    int32_t resources = 0;
    uint8_t devices = 0;
    std::vector<std::vector<uint8_t>> tags;
    std::vector<std::optional<std::array<uint8_t, 256>>> registers;  // empty: every device fails
    std::vector<std::optional<bool>> active;
    bool operator==(const PnpNodeModel &) const = default;
};

struct PnpModel {
    uint32_t type = 0;
    uint32_t node_size = 0;
    uint32_t node_count = 0;
    std::vector<PnpNodeModel> nodes;
    std::vector<unsigned long> failing;  // command numbers that fail with EIO
    bool operator==(const PnpModel &) const = default;
};

// Answers one driver command (see pnp.h) from the model: 0, or -1 with errno
// set (EIO for a failing command, ENXIO for a request the model cannot meet).
int pnp_model_ioctl(const PnpModel &bus, unsigned long command, void *argument);

}  // namespace platform
