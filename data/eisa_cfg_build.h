// SPDX-License-Identifier: GPL-2.0-or-later
// Builds the device-name database eisa.cfg from a vendor registry (the
// three-letter manufacturer codes, "ACR<tab>Acer Technologies" a line, as
// hwdata's pnp.ids lists them) and the project's table of device IDs, which
// is itself written in the eisa.cfg format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct EisaCfgBuild {
    std::string text;        // the eisa.cfg
    std::string error;       // a fault of the table: nothing is built
    unsigned long vendors = 0;
    unsigned long products = 0;
    unsigned long passed_over = 0;  // registry lines that name no vendor code
};

// Every registry vendor in registry order, the table's products in the block
// of their vendor; a table vendor the registry lacks follows at the end with
// the table's name. Without a registry the table alone.
EisaCfgBuild build_eisa_cfg(std::optional<std::string_view> registry, std::string_view table);
