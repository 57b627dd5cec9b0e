// SPDX-License-Identifier: GPL-2.0-or-later
// The rom report's decoders on buffers of their own: the checksum verdict,
// the maker identification search and the readable-message scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "reports/rom.h"

namespace {

// This is a view and not a copy: the string must outlive the span. The size comes from the string,
// so NUL bytes inside a test image count as data.
std::span<const uint8_t> as_bytes(const std::string &s) {
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

std::string id_of(const std::string &rom) {
    const char *id = biosID(as_bytes(rom));
    return id ? std::string(id) : std::string("<none>");
}

// The text and length are dependable only after a flush or close, so fclose comes before the copy.
// The buffer belongs to the caller, hence the free.
std::string strings_of(std::span<const uint8_t> rom) {
    char *text = nullptr;
    size_t length = 0;
    FILE *f = open_memstream(&text, &length);
    bios_strings(f, rom);
    fclose(f);
    std::string out(text, length);
    free(text);
    return out;
}

}  // namespace

// Only the low byte of the sum matters: 0x55 + 0xAA + 0x01 is 0x100 and passes, while ending in
// 0x02 gives 0x101 and the verdict 2. No bytes at all sum to zero and pass.
TEST(RomDecoders, ChecksumVerdictIsZeroOrTwo) {
    struct Case {
        std::vector<uint8_t> bytes;
        unsigned verdict;
    } cases[] = {
        {{}, 0},
        {{0x55, 0xAA, 0x01}, 0},  // 0x100
        {{0x80, 0x80, 0x80, 0x80}, 0},
        {{0x01}, 2},
        {{0x55, 0xAA, 0x02}, 2},  // 0x101: only the low byte counts
    };
    for (const Case &c : cases) EXPECT_EQ(bios_sum(c.bytes), c.verdict);
}

TEST(RomDecoders, IdentificationSearch) {
    // With "Award" in front this makes 1205 letters, past the limit of 1023. Uncapped, it would
    // beat the 1106 points of the "Intel " text with its hundred digits, so the last case fails if
    // the cap is lost.
    const std::string long_letters(1200, 'a');
    const std::string long_digits(100, '9');
    struct Case {
        const char *what;
        // Images with a NUL inside need their length spelled out, or the string would end at the
        // first NUL. "Intel abcdef", a NUL and "Phoenix 1.0" make 12 + 1 + 11 = 24; a changed text
        // needs a new count.
        std::string rom;
        std::string id;
    } cases[] = {
        {"no maker word", "Copyright 1998 Nobody Inc.", "<none>"},
        {"any case matches", "xxAWARD BIOS v4.51PG", "AWARD BIOS v4.51PG"},
        {"refused maker line leaves its second word", "Award Software Inc. Award Modular", "Award Modular"},
        {"refused in any case", std::string("award software inc. award\0", 26), "award"},
        {"higher score wins though later", std::string("Intel abcdef\0Phoenix 1.0", 24), "Phoenix 1.0"},
        {"tie keeps the earlier", std::string("Intel XY\0Award XY", 17), "Intel XY"},
        {"every maker word among bytes that begin others",
         std::string("pa Intel 1\0ia Phoenix 22\0Award 333\0AMIBIOS 4444\0American 5\0i", 60), "AMIBIOS 4444"},
        {"line break gives an indented line", "AMIBIOS\r\n  (C)1999", "AMIBIOS\n\t  (C)1999"},
        {"other white space is one blank each", "Award\tBIOS  X", "Award BIOS  X"},
        {"non-printable bytes are skipped", "Award\x80\x01X", "AwardX"},
        {"stops at NUL", std::string("Award 6.0\0more", 14), "Award 6.0"},
        {"text is cut at 1023 characters", "Award" + long_letters, ("Award" + long_letters).substr(0, 1023)},
        // Only 1023 characters count: the 1205-letter text scores 1023 and
        // loses to 6 + 100 x 11.
        {"score is capped", "Award" + long_letters + std::string(1, '\0') + "Intel " + long_digits,
         "Intel " + long_digits},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(id_of(c.rom), c.id);
    }
}

TEST(RomDecoders, IdentificationStaysInsideTheGivenBytes) {
    // "Award" fills bytes 3 to 7. The first 7 bytes therefore lose its "d", while the first 9 hold
    // the whole word and the blank after it.
    const std::string rom = "xxxAward BIOS";
    // A maker word cut by the end is no candidate; text stops at the end.
    EXPECT_EQ(biosID(as_bytes(rom).first(7)), nullptr);
    EXPECT_STREQ(biosID(as_bytes(rom).first(9)), "Award ");
}

TEST(RomDecoders, MessageRules) {
    // The title is expected once, before the first message, and not at all when no message
    // qualifies; those cases expect an empty string.
    const std::string title = "\n\tMessages found in the BIOS ROM:\n";
    struct Case {
        const char *what;
        // A message needs ten bytes, a blank and five letters. The length is judged after
        // trimming: " ,Abcde fg ," starts with 12 bytes but falls below ten once its ends are
        // trimmed.
        std::string rom;
        std::string out;
    } cases[] = {
        {"a plain message", std::string("\x01Press DEL to enter SETUP\x02", 26), title + "\t    Press DEL to enter SETUP\n"},
        {"nine bytes are too short", "abcd efgh", ""},
        {"ten bytes are enough", "abcd efghi", title + "\t    abcd efghi\n"},
        {"no blank", "NOBLANKSATALLINTHISRUN", ""},
        {"fewer than five letters", "12345 67890 ab", ""},
        {"leading blanks and trailing comma go", "   Memory Test OK,  ", title + "\t    Memory Test OK\n"},
        {"too short once trimmed", " ,Abcde fg ,", ""},
        {"one title, messages in order, repeats kept",
         std::string("First message\0Second message\0First message", 42),
         title + "\t    First message\n\t    Second message\n\t    First message\n"},
        {"high bytes end a run", "Video BIOS\xff Release 3.0 here", title + "\t    Video BIOS\n\t    Release 3.0 here\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(strings_of(as_bytes(c.rom)), c.out);
    }
}

TEST(RomDecoders, MessageScanStaysInsideTheGivenBytes) {
    // "Hello World" is 11 bytes long and more printable text follows it in memory, so a scan
    // running past the span would show a longer message. The first 9 bytes, "Hello Wor", are one
    // short of the minimum.
    const std::string rom = "Hello World Again and again";
    EXPECT_EQ(strings_of(as_bytes(rom).first(11)), "\n\tMessages found in the BIOS ROM:\n\t    Hello World\n");
    EXPECT_EQ(strings_of(as_bytes(rom).first(9)), "");
}
