// SPDX-License-Identifier: GPL-2.0-or-later
// The checksum and the recognition of MP floating structures.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "support/firmware.h"

#include "reports/mp.h"

using tavotest::Bytes;
using tavotest::firmware::Floating;
using tavotest::firmware::mp_floating;

TEST(MpChecksums, ChecksumIsTheByteThatMakesTheSumZero) {
    struct Case {
        std::vector<uint8_t> bytes;
        int checksum;
    } cases[] = {
        {{}, 0},
        {{0x01}, 0xFF},
        {{0x80, 0x80}, 0},
        {{0xFF, 0x02}, 0xFF},  // 0x101
        {{0x10, 0x20, 0x30}, 0xA0},
    };
    for (const Case &c : cases) EXPECT_EQ(calc_checksum(c.bytes), c.checksum);
}

TEST(MpChecksums, FloatingStructureNeedsSignatureAndSumOverSixteenBytes) {
    const Bytes good = mp_floating(Floating{.config_addr = 0x9F000});
    EXPECT_EQ(valid_floating_structure(good), 1);

    // The length byte is not consulted.
    EXPECT_EQ(valid_floating_structure(mp_floating(Floating{.length = 0})), 1);
    EXPECT_EQ(valid_floating_structure(mp_floating(Floating{.length = 4})), 1);

    // A sum of 1 modulo 256 is refused.
    EXPECT_EQ(valid_floating_structure(mp_floating(Floating{.config_addr = 0x9F000, .valid_sum = false})), 0);

    Bytes wrong_signature = good;
    wrong_signature[1] = 'm';
    wrong_signature[10] = tavotest::checksum_byte(wrong_signature, 10);
    EXPECT_EQ(valid_floating_structure(wrong_signature), 0);

    // Only the first 16 bytes count; fewer are never a structure.
    Bytes longer = good;
    longer.push_back(0x01);
    EXPECT_EQ(valid_floating_structure(longer), 1);
    EXPECT_EQ(valid_floating_structure(std::span<const uint8_t>(good).first(15)), 0);
}
