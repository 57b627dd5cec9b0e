// SPDX-License-Identifier: GPL-2.0-or-later
// The EISA compressed ID turned into the vendor key and the configuration
// file name.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "reports/eisa_id.h"

namespace {

struct IdCase {
    std::array<uint8_t, 4> id;
    const char *key;
    const char *cfg;
    uint16_t word;
};

const IdCase id_cases[] = {
    {{0x04, 0x83, 0x12, 0x30}, "ADC", "!ADC1230.CFG", 0x1230},
    {{0x41, 0xd0, 0x05, 0x01}, "PNP", "!PNP0501.CFG", 0x0501},
    // Bit 7 of byte 0 is reserved and ignored.
    {{0xc1, 0xd0, 0x0c, 0x02}, "PNP", "!PNP0C02.CFG", 0x0c02},
    {{0x6b, 0x5a, 0xab, 0xcd}, "ZZZ", "!ZZZABCD.CFG", 0xabcd},
    // Codes 0 and 27-31 are not letters and are not checked.
    {{0x00, 0x00, 0x00, 0x00}, "@@@", "!@@@0000.CFG", 0x0000},
    {{0x7f, 0xff, 0xff, 0xff}, "___", "!___FFFF.CFG", 0xffff},
    {{0x6c, 0x00, 0x00, 0x0f}, "[@@", "![@@000F.CFG", 0x000f},
};

TEST(EisaId, KeyNameAndProductWord) {
    for (const IdCase &c : id_cases) {
        SCOPED_TRACE(c.key);
        EXPECT_STREQ(eisa_vendor_key(c.id), c.key);
        EXPECT_STREQ(eisa_cfg_name(c.id), c.cfg);
        EXPECT_EQ(eisa_product_word(c.id), c.word);
    }
}

TEST(EisaId, ResultsLiveInSharedBuffers) {
    const std::array<uint8_t, 4> adc{0x04, 0x83, 0x12, 0x30};
    const std::array<uint8_t, 4> pnp{0x41, 0xd0, 0x05, 0x01};
    const char *key = eisa_vendor_key(adc);
    const char *cfg = eisa_cfg_name(adc);
    EXPECT_EQ(eisa_vendor_key(pnp), key);
    EXPECT_STREQ(key, "PNP");
    // The name is made through the key, so it overwrites the key buffer too.
    eisa_vendor_key(pnp);
    EXPECT_EQ(eisa_cfg_name(adc), cfg);
    EXPECT_STREQ(key, "ADC");
    EXPECT_STREQ(cfg, "!ADC1230.CFG");
}

}  // namespace
