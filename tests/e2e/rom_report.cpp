// SPDX-License-Identifier: GPL-2.0-or-later
// The rom report against machine images: adapter ROMs between 0xC0000 and
// 0xE0000, the system BIOS section and its identification and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/firmware.h"
#include "support/image.h"

using namespace tavotest;
using namespace tavotest::firmware;

namespace {

// Places chosen bytes in the first megabyte of an image's physical memory, runs the rom report on
// it and compares the whole text or a telling part. A test prepares the image first, then run_rom
// starts the program on it. Expected output is built in the order of the report: head(), a block
// for each adapter ROM by rising address, then the system BIOS block, for which blank_bios serves
// when nothing was placed there. That last block runs to 0xfffff and starts at 0xe0000, or right
// after an adapter ROM that reaches further. With -v the model byte's value and the messages found
// are added.
RunResult run_rom(const MachineImage &image, const std::string &program, std::vector<std::string> args) {
    Invocation inv;
    inv.program = program;
    inv.args = std::move(args);
    inv.image = &image;
    return run(inv);
}

std::string head() { return header("ROM", kHost, kEpoch); }

// The system BIOS block for an area with no date and a model byte of 0. It has no BIOS ID line, so
// a test that expects an identification appends that line itself.
const std::string blank_bios =
    "\n    System BIOS ROM\n"
    "\tAddress:        0xe0000 - 0xfffff\n"
    "\tSize:           128Kb\n"
    "\tBIOS Date:      \n"
    "\tBIOS Category:  IBM other\n";

}  // namespace

TEST(RomReport, NoAdapterRomsUnderEveryName) {
    MachineImage image;
    basic_machine(image);
    // The addresses given to bios_area are absolute, like those in the report. 0xFC is the model
    // byte behind PC/XT-286, and the text at 0xF1000 becomes the BIOS ID.
    write_bios_area(image, bios_area("08/12/98", 0xFC, {{0xF1000, "Award Modular BIOS v4.51PG"}}));
    const std::string body =
        "\n    System BIOS ROM\n"
        "\tAddress:        0xe0000 - 0xfffff\n"
        "\tSize:           128Kb\n"
        "\tBIOS Date:      08/12/98\n"
        "\tBIOS Category:  IBM PC/XT-286\n"
        "\tBIOS ID:        Award Modular BIOS v4.51PG\n";
    struct Call {
        std::string program;
        std::vector<std::string> args;
    } calls[] = {{"tavo", {"-r", "rom"}}, {"tavo", {"-r", "BIOS"}}, {"kip", {"rom"}}, {"kip", {"bios"}}};
    // Both names lead to the same report, in either letter case and through either program, so one
    // expected text serves all four calls.
    for (const Call &c : calls) {
        SCOPED_TRACE(c.program + " " + c.args.back());
        RunResult r = run_rom(image, c.program, c.args);
        EXPECT_EQ(r.out, head() + body);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(RomReport, VideoRomOfThirtyTwoKilobytesThenTheSystemBios) {
    MachineImage image;
    basic_machine(image);
    // The length counts units of 512 bytes: 0x40 units are 0x8000 bytes, so the ROM ends at
    // 0xc7fff. Its text must not show up, since messages are printed only with -v and the BIOS ID
    // belongs to the system BIOS block.
    image.write_mem(0xC0000, option_rom(0x40, {{0x100, "VGA BIOS Version 2.10, Copyright ACME Graphics"}}));
    RunResult r = run_rom(image, "tavo", {"-r", "rom"});
    EXPECT_EQ(r.out, head() +
                         "\n    Adapter BIOS ROM\n"
                         "\tAddress:        0xc0000 - 0xc7fff\n"
                         "\tSize:           32Kb\n"
                         "\tCheckSum:       0x00  (As expected)\n" +
                         blank_bios);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(RomReport, BadChecksumIsShownInvalidWithTheVerdictNotTheSum) {
    MachineImage image;
    basic_machine(image);
    // 63 units: 31.5 KB.
    image.write_mem(0xC8000, option_rom(63, {}, false));
    RunResult r = run_rom(image, "kip", {"rom"});
    // 63 units are 0x7e00 bytes, so the last address is 0xc8000 + 0x7e00 - 1 = 0xcfdff. The size
    // keeps its half kilobyte instead of being rounded.
    EXPECT_EQ(r.out, head() +
                         "\n    Adapter BIOS ROM\n"
                         "\tAddress:        0xc8000 - 0xcfdff\n"
                         "\tSize:           31.5Kb\n"
                         "\tCheckSum:       0x02  * * Invalid * *\n" +
                         blank_bios);
    EXPECT_EQ(r.status, 0);
}

TEST(RomReport, RomAtE0000IsThirtyTwoKilobytesWhateverItsLengthByte) {
    MachineImage image;
    basic_machine(image);
    // A length byte of 4 would mean 2 KB anywhere below, but at 0xE0000 the report takes 32 KB
    // regardless. The checksum covers those 32 KB too, so the helper is given the full 0x8000
    // bytes.
    image.write_mem(0xE0000, option_rom(0x8000, 0x04));
    Bytes area = bios_area("01/15/99", 0xFF);
    // The first 0x8000 bytes of the area are left out because writing them would overwrite the ROM
    // just placed at 0xE0000. The date and the model byte lie near the top and are kept.
    image.write_mem(0xE8000, std::span<const uint8_t>(area).subspan(0x8000));
    RunResult r = run_rom(image, "kip", {"rom"});
    // The system BIOS begins where the ROM ends: 0x100000 - 0xe8000 is 0x18000 bytes, or 96Kb.
    EXPECT_EQ(r.out, head() +
                         "\n    Adapter BIOS ROM\n"
                         "\tAddress:        0xe0000 - 0xe7fff\n"
                         "\tSize:           32Kb\n"
                         "\tCheckSum:       0x00  (As expected)\n"
                         "\n    System BIOS ROM\n"
                         "\tAddress:        0xe8000 - 0xfffff\n"
                         "\tSize:           96Kb\n"
                         "\tBIOS Date:      01/15/99\n"
                         "\tBIOS Category:  IBM PC\n");
    EXPECT_EQ(r.status, 0);
}

TEST(RomReport, SignatureAtTwoKilobyteBoundaryInsideRomIsAFurtherRom) {
    MachineImage image;
    basic_machine(image);
    // Inside the 32 KB ROM at 0xC0000, 0xC1000 holds a signature for 2 KB
    // whose bytes sum to 0x55 + 0xAA + 0x04: not 0.
    image.write_mem(0xC0000, option_rom(0x40, {{0x1000, "\x55\xAA\x04"}}));
    // Nor is a ROM skipped: one at 0xC8000 right after it is found too.
    image.write_mem(0xC8000, option_rom(4));
    RunResult r = run_rom(image, "kip", {"rom"});
    // The scan goes on inside a ROM already found, so the 0xc1000 block overlaps the first one.
    // Its bytes sum to 0x103, whose low byte is 0x03, yet 0x02 is printed: the figure stands for a
    // failed check and is not the sum.
    EXPECT_EQ(r.out, head() +
                         "\n    Adapter BIOS ROM\n"
                         "\tAddress:        0xc0000 - 0xc7fff\n"
                         "\tSize:           32Kb\n"
                         "\tCheckSum:       0x00  (As expected)\n"
                         "\n    Adapter BIOS ROM\n"
                         "\tAddress:        0xc1000 - 0xc17ff\n"
                         "\tSize:           2Kb\n"
                         "\tCheckSum:       0x02  * * Invalid * *\n"
                         "\n    Adapter BIOS ROM\n"
                         "\tAddress:        0xc8000 - 0xc87ff\n"
                         "\tSize:           2Kb\n"
                         "\tCheckSum:       0x00  (As expected)\n" +
                         blank_bios);
}

TEST(RomReport, SystemBiosStartsAfterTheHighestRomPastE0000) {
    MachineImage image;
    basic_machine(image);
    // 255 units at 0xDF800 end at 0xFF600, well inside the BIOS area.
    image.write_mem(0xDF800, option_rom(0xFF));
    // Only the date is written, directly at its place, because a full BIOS area would overwrite
    // the upper part of the ROM. The model byte stays unset, hence "other" below.
    image.write_mem(0xFFFF5, std::string_view("02/02/02"));
    RunResult r = run_rom(image, "kip", {"rom"});
    // 0xFF units are 0x1fe00 bytes, or 127.5Kb. What remains for the system BIOS is 0x100000 -
    // 0xff600 = 0xa00 bytes, or 2.5Kb.
    EXPECT_EQ(r.out, head() +
                         "\n    Adapter BIOS ROM\n"
                         "\tAddress:        0xdf800 - 0xff5ff\n"
                         "\tSize:           127.5Kb\n"
                         "\tCheckSum:       0x00  (As expected)\n"
                         "\n    System BIOS ROM\n"
                         "\tAddress:        0xff600 - 0xfffff\n"
                         "\tSize:           2.5Kb\n"
                         "\tBIOS Date:      02/02/02\n"
                         "\tBIOS Category:  IBM other\n");
}

TEST(RomReport, SignatureWithLengthZeroIsAnEmptyRom) {
    MachineImage image;
    basic_machine(image);
    image.write_mem(0xC0000, bytes({0x55, 0xAA, 0x00}));
    RunResult r = run_rom(image, "kip", {"rom"});
    // The end address is start + size - 1, so a size of 0 puts it one below the start, at 0xbffff.
    // A sum over no bytes is 0 and passes the check.
    EXPECT_EQ(r.out, head() +
                         "\n    Adapter BIOS ROM\n\tAddress:        0xc0000 - 0xbffff\n\tSize:           0Kb\n"
                         "\tCheckSum:       0x00  (As expected)\n" +
                         blank_bios);
    EXPECT_EQ(r.status, 0);
}

TEST(RomReport, SignatureAtTheEndOfMemoryFromE0000IsA32KbRom) {
    MachineImage image;
    basic_machine(image);
    image.set_mem_size(0xE0002);  // the length byte is past the end: it does not count here
    image.write_mem(0xE0000, bytes({0x55, 0xAA}));
    RunResult r = run_rom(image, "kip", {"rom"});
    // Only the adapter block is compared here. The memory holds just the two signature bytes, and
    // the ROM is still listed with its fixed 32 KB.
    EXPECT_NE(r.out.find("\n    Adapter BIOS ROM\n\tAddress:        0xe0000 - 0xe7fff\n\tSize:           32Kb\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(RomReport, ModelByteNamesAndTheirValueWithVerbose) {
    // 0xFE and 0xFB share one name, and 0xF7, just below the named range, falls to "other" like
    // 0x41 and 0.
    struct Case {
        uint8_t model;
        const char *name;
    } cases[] = {
        {0xFF, "PC"},          {0xFE, "PC XT"},          {0xFD, "PCjr"},           {0xFC, "PC/XT-286"},
        {0xFB, "PC XT"},       {0xFA, "PS/2 Model 25/30"}, {0xF9, "PC Convertible"}, {0xF8, "PS/2 Model 80"},
        {0xF7, "other"},       {0x41, "other"},          {0x00, "other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MachineImage image;
        basic_machine(image);
        write_bios_area(image, bios_area("11/11/11", c.model));
        char hex[8];
        // Two digits with a leading zero, so that model 0 is expected as 0x00.
        snprintf(hex, sizeof hex, "0x%2.2x", c.model);
        const std::string lines = "\n    System BIOS ROM\n"
                                  "\tAddress:        0xe0000 - 0xfffff\n"
                                  "\tSize:           128Kb\n"
                                  "\tBIOS Date:      11/11/11\n";
        EXPECT_EQ(run_rom(image, "kip", {"rom"}).out, head() + lines + "\tBIOS Category:  IBM " + c.name + "\n");
        // With -v the value goes before the name on the same line. No message list follows,
        // because the area holds no text that qualifies as a message.
        EXPECT_EQ(run_rom(image, "kip", {"-v", "rom"}).out,
                  head() + lines + "\tBIOS Category:  " + hex + "  IBM " + c.name + "\n");
    }
}

TEST(RomReport, DateMovesOnPastANonPrintableFirstByte) {
    // Where a date string holds a NUL, its length is given, or the string would be cut there. The
    // escapes stand in literals of their own because the digits after them would otherwise be read
    // as part of the escape.
    struct Case {
        std::string date_bytes;  // from 0xFFFF5
        const char *shown;
    } cases[] = {
        {"12/31/99", "12/31/99"},
        {std::string("\0" "01/02/03", 9), "01/02/03"},
        {"\x7f" "04/05/06", "04/05/06"},
        {std::string("1/1/99\0x", 8), "1/1/99"},  // a NUL ends it early
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        MachineImage image;
        basic_machine(image);
        // Nine bytes from 0xFFFF5 end at 0xFFFFD, just below the model byte at 0xFFFFE. So even a
        // date shifted by one byte fits without touching the model.
        image.write_mem(0xFFFF5, c.date_bytes);
        image.write_mem(0xFFFFE, bytes({0xFE}));
        EXPECT_EQ(run_rom(image, "kip", {"rom"}).out, head() +
                                                         "\n    System BIOS ROM\n"
                                                         "\tAddress:        0xe0000 - 0xfffff\n"
                                                         "\tSize:           128Kb\n"
                                                         "\tBIOS Date:      " +
                                                         c.shown +
                                                         "\n"
                                                         "\tBIOS Category:  IBM PC XT\n");
    }
}

TEST(RomReport, IdentificationPrefersTheRichestTextAndRefusesTheMakerLine) {
    MachineImage image;
    basic_machine(image);
    write_bios_area(image, bios_area("10/10/97", 0xFC,
                                     {
                                         // Refused at its start; its second "Award" is a fair candidate.
                                         {0xE1000, "AWARD SOFTWARE INC. AWARD BIOS"},
                                         // Digits and dots weigh eleven: this one wins.
                                         {0xE2000, "PhoenixBIOS 4.0 Release 6.0\r\n  Copyright 1985-1998"},
                                         {0xE3000, "AMIBIOS (C) American Megatrends, with a long tail of words"},
                                     }));
    RunResult r = run_rom(image, "kip", {"rom"});
    EXPECT_EQ(r.out, head() +
                         "\n    System BIOS ROM\n"
                         "\tAddress:        0xe0000 - 0xfffff\n"
                         "\tSize:           128Kb\n"
                         "\tBIOS Date:      10/10/97\n"
                         "\tBIOS Category:  IBM PC/XT-286\n"
                         "\tBIOS ID:        PhoenixBIOS 4.0 Release 6.0\n\t  Copyright 1985-1998\n");
}

TEST(RomReport, RefusedMakerTextAloneLeavesItsLaterWord) {
    MachineImage image;
    basic_machine(image);
    // The refusal ignores letter case, as this mixed-case spelling and the capitals in the test
    // above show. It drops only the candidate that starts at the first word; the search goes on
    // and takes the "Award" at the end.
    write_bios_area(image, bios_area("", 0, {{0xE1000, "Award Software Inc. Award"}}));
    RunResult r = run_rom(image, "kip", {"rom"});
    EXPECT_EQ(r.out, head() + blank_bios + "\tBIOS ID:        Award\n");
}

TEST(RomReport, VerboseMessagesOfEachRomUnderTheirOwnTitle) {
    MachineImage image;
    basic_machine(image);
    // A run of text counts as a message when, with blanks and commas trimmed from both ends, it
    // has at least 10 characters, a blank inside and enough letters. Each rejected entry here
    // breaks one of these rules: " ,Abcde fg ," for example is 12 bytes long but trims to the 8 of
    // "Abcde fg".
    image.write_mem(0xC0000, option_rom(0x10,
                                        {
                                            {0x20, "  Video BIOS, Release 3,  "},
                                            {0x60, "short one"},                 // 9 bytes
                                            {0x80, "NOBLANKSATALLINTHISRUN"},    // no blank
                                            {0xA0, "12345 67890 12"},            // too few letters
                                            {0xC0, " ,Abcde fg ,"},              // under 10 once trimmed
                                            {0xE0, "Video BIOS, Release 3"},     // repeated texts repeat
                                        }));
    write_bios_area(image, bios_area("03/03/03", 0xFC,
                                     {{0xE0100, "Press DEL to enter SETUP"}, {0xFFF00, "Keyboard error or no keyboard"}}));
    RunResult r = run_rom(image, "kip", {"-v", "bios"});
    // The text at 0x20 is shown trimmed and equals the one at 0xE0; both are listed, as duplicates
    // are not merged. Each block lists the messages of its own range, in address order. The date
    // is no message: it has 8 characters and no blank.
    EXPECT_EQ(r.out, head() +
                         "\n    Adapter BIOS ROM\n"
                         "\tAddress:        0xc0000 - 0xc1fff\n"
                         "\tSize:           8Kb\n"
                         "\tCheckSum:       0x00  (As expected)\n"
                         "\n\tMessages found in the BIOS ROM:\n"
                         "\t    Video BIOS, Release 3\n"
                         "\t    Video BIOS, Release 3\n"
                         "\n    System BIOS ROM\n"
                         "\tAddress:        0xe0000 - 0xfffff\n"
                         "\tSize:           128Kb\n"
                         "\tBIOS Date:      03/03/03\n"
                         "\tBIOS Category:  0xfc  IBM PC/XT-286\n"
                         "\n\tMessages found in the BIOS ROM:\n"
                         "\t    Press DEL to enter SETUP\n"
                         "\t    Keyboard error or no keyboard\n");
    EXPECT_EQ(r.err, "");
}

TEST(RomReport, WithoutPhysicalMemoryOnlyTheFirstLinesOfTheSystemBios) {
    MachineImage image;  // no dev/mem at all
    // The header still needs a host name and a time, so they are set by hand on an image that has
    // no memory device.
    image.machine["hostname"] = kHost;
    image.machine["time"] = kEpoch;
    image.save();
    const std::string lines =
        "\n    System BIOS ROM\n"
        "\tAddress:        0xe0000 - 0xfffff\n"
        "\tSize:           128Kb\n";
    RunResult r = run_rom(image, "kip", {"rom"});
    EXPECT_EQ(r.out, head() + lines);
    // The address and size lines need no memory, so they are printed before the read fails; date
    // and category are left out. The error does not change the exit status.
    EXPECT_EQ(r.err, "ERROR: Unable to open memory: No such file or directory\n");
    EXPECT_EQ(r.status, 0);

    r = run_rom(image, "kip", {"-X", "rom"});
    EXPECT_EQ(r.out, head() + lines);
    // The debug lines show two failed reads, one for the adapter range and one for the system
    // BIOS, while the plain error is given once for the run.
    EXPECT_EQ(r.err,
              "ERROR: Unable to open memory: No such file or directory\n"
              "\nDEBUG: BIOS read fail at 0xc0000: No such file or directory\n"
              "\nDEBUG: BIOS read fail at 0xe0000: No such file or directory\n");
}

TEST(RomReport, ShortReadNeverShowsBytesOfAnEarlierRom) {
    MachineImage image;
    basic_machine(image);
    // A large ROM leaves its text in the buffer; physical memory then ends
    // 0x100 bytes into the system BIOS, so that read comes back short.
    image.write_mem(0xC0000, option_rom(0xFF, {{0x1000, "Award Stale BIOS 1.0"}, {0x2000, "A stale message here"}}));
    // The date and the model byte lie far above 0xE0100, so neither can be read, and the report
    // must show an empty date and 0x00.
    image.set_mem_size(0xE0100);
    image.write_mem(0xE0000, std::string_view("Real text of the BIOS"));
    RunResult r = run_rom(image, "kip", {"-v", "rom"});
    // The stale texts may appear under the adapter ROM but not under the system BIOS. If the
    // unread part of the buffer kept its old bytes, "A stale message here" would be listed there
    // again and the Award text would also turn up as a BIOS ID.
    EXPECT_EQ(r.out, head() +
                         "\n    Adapter BIOS ROM\n"
                         "\tAddress:        0xc0000 - 0xdfdff\n"
                         "\tSize:           127.5Kb\n"
                         "\tCheckSum:       0x00  (As expected)\n"
                         "\n\tMessages found in the BIOS ROM:\n"
                         "\t    Award Stale BIOS 1.0\n"
                         "\t    A stale message here\n"
                         "\n    System BIOS ROM\n"
                         "\tAddress:        0xe0000 - 0xfffff\n"
                         "\tSize:           128Kb\n"
                         "\tBIOS Date:      \n"
                         "\tBIOS Category:  0x00  IBM other\n"
                         "\n\tMessages found in the BIOS ROM:\n"
                         "\t    Real text of the BIOS\n");
    EXPECT_EQ(r.err, "");
}

TEST(RomReport, FullFirstMegabyteOfMakerWordsStaysFast) {
    MachineImage image;
    basic_machine(image);
    // Every byte of the BIOS area starts a candidate: the worst case.
    std::string award;
    while (award.size() < 0x20000 - 16) award += "Award";
    // The loop stops at 131060 bytes, the first multiple of 5 that is not below 0x1fff0. The text
    // thus ends at 0xFFFF3 and leaves the date at 0xFFFF5 and the model byte untouched.
    image.write_mem(0xE0000, award);
    RunResult r = run_rom(image, "kip", {"rom"});
    EXPECT_EQ(r.status, 0);
    // The first candidate scores the full 1023 characters and no later one beats it.
    std::string id = "\tBIOS ID:        " + award.substr(0, 1023) + "\n";
    // The ID is cut at 1023 characters, that is 204 whole words and then "Awa". The closing line
    // break in the expected text makes a longer ID fail too.
    EXPECT_NE(r.out.find(id), std::string::npos);
}
