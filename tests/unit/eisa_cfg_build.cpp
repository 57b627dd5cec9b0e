// SPDX-License-Identifier: GPL-2.0-or-later
// The device-name database as the build makes it: the vendor registry and
// the project's table merged into one eisa.cfg, faults of the table refused,
// and the built file as the loader reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/settings.h"
#include "data/eisa_cfg_build.h"
#include "data/eisa_data.h"

namespace {

// The builder's text is compared whole, so this opening comment must match it to the letter, line
// breaks included. It is the form for a build that was given a registry.
const std::string header =
    "# eisa.cfg: the vendors and products of EISA and Plug-and-Play device IDs.\n"
    "# Generated when tavo is built, from the vendor registry and the project's\n"
    "# table of device IDs; changes belong in those.\n";
const std::string header_without_registry =
    "# eisa.cfg: the vendors and products of EISA and Plug-and-Play device IDs.\n"
    "# Generated when tavo is built, from the project's table of device IDs\n"
    "# alone: no vendor registry was found.\n";

// Besides plain lines the table holds a comment, a blank line, and a product with blanks around
// its plus sign and lower-case digits, which must come out as "+0F13". PNP is also in the test
// registry below; XYZ is not.
const char table[] =
    "# standard devices\n"
    "PNP Standard devices\n"
    "\n"
    "+0501 Serial port\n"
    "  + 0f13   PS/2 mouse port\n"
    "XYZ Extra vendor\n"
    "+1234 Thing\n";

}  // namespace

// Vendors keep the registry's order, and a vendor known only to the table follows at the end. For
// PNP the registry's name wins over the table's "Standard devices", while the table's two products
// move under it. The blanks and the carriage return around "Zeta GmbH" are trimmed, and "@" is
// accepted in a key.
TEST(EisaCfgBuild, TableProductsGoIntoTheirRegistryVendorsBlock) {
    const char registry[] =
        "AAA\tAlpha Ltd\n"
        "PNP\tMicrosoft\n"
        "inu\tlower-case code\n"
        "VQ@\tVision Quest\n"
        "AAA\tAlpha again\n"
        "ZZZ\t  Zeta GmbH  \r\n"
        "NONAME\n";
    EisaCfgBuild build = build_eisa_cfg(registry, table);
    EXPECT_EQ(build.error, "");
    EXPECT_EQ(build.text, header +
                              "AAA Alpha Ltd\n"
                              "PNP Microsoft\n"
                              "+0501 Serial port\n"
                              "+0F13 PS/2 mouse port\n"
                              "VQ@ Vision Quest\n"
                              "ZZZ Zeta GmbH\n"
                              "XYZ Extra vendor\n"
                              "+1234 Thing\n");
    // Four vendors come from the registry (AAA, PNP, VQ@, ZZZ) and XYZ from the table.
    EXPECT_EQ(build.vendors, 5u);
    EXPECT_EQ(build.products, 3u);
    EXPECT_EQ(build.passed_over, 3u);  // a lower-case code, a repeated one, one without a name
}

// std::nullopt stands for a registry that was not found. PNP then takes its name from the table.
TEST(EisaCfgBuild, WithoutARegistryTheTableServesAlone) {
    EisaCfgBuild build = build_eisa_cfg(std::nullopt, table);
    EXPECT_EQ(build.error, "");
    EXPECT_EQ(build.text, header_without_registry +
                              "PNP Standard devices\n"
                              "+0501 Serial port\n"
                              "+0F13 PS/2 mouse port\n"
                              "XYZ Extra vendor\n"
                              "+1234 Thing\n");
    EXPECT_EQ(build.vendors, 2u);
    EXPECT_EQ(build.products, 3u);
}

// The table is held to a stricter rule than the registry, whose odd lines are only counted and
// passed over: one fault here gives an error and no text at all.
TEST(EisaCfgBuild, FaultsOfTheTableStopTheBuild) {
    struct Case {
        const char *table;
        const char *error;
    };
    const Case cases[] = {
        {"+0501 Serial\n", "line 1: product without vendor"},
        {"PNP x\n+501 Serial\n", "line 2: expected \"+XXXX name\" with four hexadecimal digits"},
        {"PNP x\n+05G1 Serial\n", "line 2: expected \"+XXXX name\" with four hexadecimal digits"},
        {"PNP x\n+0501\n", "line 2: expected \"+XXXX name\" with four hexadecimal digits"},
        {"PNP x\n+0501 A\n+0501 B\n", "line 3: product listed twice"},
        {"PNP x\n\nPNP y\n", "line 3: vendor listed twice"},
        {"pn Foo\n", "line 1: expected a vendor line \"KEY name\" with a three-letter key"},
        {"PNP\n", "line 1: expected a vendor line \"KEY name\" with a three-letter key"},
    };
    for (const Case &c : cases) {
        EisaCfgBuild build = build_eisa_cfg(std::nullopt, c.table);
        EXPECT_EQ(build.error, c.error) << c.table;
        EXPECT_EQ(build.text, "") << c.table;
    }
}

// The database the build made loads without a complaint and names the
// system devices of a PC.
TEST(EisaCfgBuild, BuiltDatabaseLoadsCleanly) {
    const std::string path = std::string(TAVO_EISA_CFG_DIR) + "/eisa.cfg";
    FILE *fp = fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr) << path;
    char *captured = nullptr;
    size_t size = 0;
    // The memory stream stands in for the diagnostic stream. Its buffer and size are only up to
    // date after a flush or a close, so they are read after fclose below, and the buffer is then
    // freed here.
    FILE *stream = open_memstream(&captured, &size);
    FILE *saved_fd = errorFd;
    int saved_debug = debug;
    errorFd = stream;
    debug = 1;
    // Starts from an empty list, so that the names found below can only come from the built file.
    reset_eisa_data();
    EXPECT_EQ(load_eisa_stream(fp, "eisa.cfg"), 0);
    fclose(fp);
    errorFd = saved_fd;
    debug = saved_debug;
    fclose(stream);
    std::string diagnostics(captured, size);
    free(captured);
    EXPECT_EQ(diagnostics.find("line"), diagnostics.rfind("line")) << diagnostics;  // only "lines read"
    EXPECT_EQ(diagnostics.find("lines read"), diagnostics.find("line")) << diagnostics;

    EXPECT_NE(eisa_vendor_name("PNP"), nullptr);
    for (uint16_t id : {0x0303, 0x0F13, 0x0700, 0x0400, 0x0501, 0x0B00, 0x0000, 0x0100, 0x0200, 0x0A03, 0x0C02})
        EXPECT_NE(eisa_product_name("PNP", id), nullptr) << std::hex << id;
    // Pins the exact wording of one product, so a change of that name in the database has to be
    // made here as well.
    EXPECT_STREQ(eisa_product_name("PNP", 0x0501), "16550A-compatible serial port");
    reset_eisa_data();
}
