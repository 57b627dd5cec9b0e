// SPDX-License-Identifier: GPL-2.0-or-later
// The PCMCIA probe: the identification register's answer and the register
// read through the port accessors.
#include <gtest/gtest.h>

#include "support/buses.h"

TEST(BusPcmcia, IdentificationRegisterNamesAControllerByItsRevision) {
    struct Case {
        unsigned char id;
        int present;
    };
    // Only the low four bits count: 0 and 15 there mean nothing answered.
    constexpr Case cases[] = {
        {0x00, 0}, {0x0F, 0}, {0xFF, 0}, {0x80, 0}, {0x8F, 0}, {0xF0, 0},
        {0x01, 1}, {0x0E, 1}, {0x82, 1}, {0x83, 1}, {0x84, 1}, {0xF1, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(pcmcia_answers(c.id), c.present) << "id 0x" << std::hex << int(c.id);
}

TEST(BusPcmcia, RegisterReadFailsAndLeavesTheValueAlone) {
    for (unsigned socket : {0u, 1u, 3u, 4u, 7u, 255u}) {
        for (unsigned reg : {0x00u, 0x3Fu, 0xFFu}) {
            unsigned char value = 0xA5;
            EXPECT_EQ(pcmcia_read(static_cast<unsigned char>(socket), static_cast<unsigned char>(reg), &value), -1)
                << "socket " << socket << " register " << reg;
            EXPECT_EQ(value, 0xA5);
        }
    }
}
