// SPDX-License-Identifier: GPL-2.0-or-later
// The sound section of the console report, from the driver's status text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console.h"
#include "support/image.h"

using namespace tavotest;

namespace {

// Each test writes a driver status text into an image, runs the console report under its sound or
// audio name and compares the output: console header, section title, then the body drawn from that
// text. The first line of the text gives the driver, with an optional version and parenthesised
// details, and the paragraphs after it are headings with their items. The two titles differ
// because verbose output has a File line where plain output has a blank one.
const std::string title = "    Sound configuration\n\n";
const std::string title_verbose = "    Sound configuration\n\tFile:     /dev/sndstat\n";

}  // namespace

// The items come with and without parentheses, and zero is written both as 0x0 and as 0; neither
// difference matters. Verbose output shows the hidden items too, still without their parentheses.
TEST(ConsoleSound, ItemsWithoutResourcesAreHiddenUnlessVerbose) {
    MachineImage image;
    stamp_console(image);
    write_sndstat(image,
                  "Sound Driver:3.5.4 (gcc)\n"
                  "\n"
                  "Card config:\n"
                  "(SoundBlaster at 0x220 irq 5 drq 1)\n"
                  "(Gravis UltraSound at 0x0 irq 0 drq 0)\n"
                  "MPU-401 at 0 irq 0 drq 0\n");
    const std::string driver = "\tSound Driver:\n\t    3.5.4 \n\t    gcc\n\n\tCard config:\n";
    RunResult r = run_console(image, {"sound"});
    EXPECT_EQ(r.out, console_header() + title + driver + "\t    SoundBlaster at 0x220 irq 5 drq 1\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = run_console(image, {"-v", "sound"});
    EXPECT_EQ(r.out, console_header() + title_verbose + driver +
                         "\t    SoundBlaster at 0x220 irq 5 drq 1\n"
                         "\t    Gravis UltraSound at 0x0 irq 0 drq 0\n"
                         "\t    MPU-401 at 0 irq 0 drq 0\n\n");
}

TEST(ConsoleSound, StatusTexts) {
    struct Case {
        const char *name;
        std::string sndstat;
        std::string body;
    };
    // An item is hidden when at, irq and drq are all present and all zero. So A stays because it
    // has no drq, B because its drq is 1 and D because it has no at, while C goes since 00 is zero
    // as well. A list emptied this way prints None, just like a heading with no items. The line of
    // 300 characters is split at 255, which leaves 45 for a second item.
    const Case cases[] = {
        {"a driver line without a colon", "OSS\n", "\tOSS\n\n"},
        {"a driver name alone", "Driver:\n", "\tDriver:\n\n"},
        {"a version without details", "Driver:  3.5\n", "\tDriver:\n\t    3.5\n\n"},
        {"empty details", "Driver: 3.5 ()\n", "\tDriver:\n\t    3.5 \n\n"},
        {"details without their parenthesis", "Driver: 3.5 ( built today\n", "\tDriver:\n\t    3.5 \n\t    built today\n\n"},
        {"blank lines and white space around the lines",
         "\n  \n\t Driver: 3.5 \n\n\n  Devices:  \n\n\n Timers\n  system timer  \n",
         "\tDriver:\n\t    3.5\n\n\tDevices:\n\t    None\n\n\tTimers\n\t    system timer\n\n"},
        {"a list heading at the end of the file", "Driver\n\nMixers:\n", "\tDriver\n\n\tMixers:\n\t    None\n\n"},
        {"a list with only hidden items", "Driver\n\nCards:\n(X at 0x0 irq 0 drq 0)\n\nMidi:\n(M)\n",
         "\tDriver\n\n\tCards:\n\t    None\n\n\tMidi:\n\t    M\n\n"},
        {"a heading without a list, then its items", "Driver\n\nLoad\nhigh\n", "\tDriver\n\n\tLoad\n\t    high\n\n"},
        {"items with some resources, or resources that are not all zero",
         "Driver\n\nCards:\n(A at 0x0 irq 0)\n(B at 0x0 irq 0 drq 1)\nC at 0x0 irq 0 drq 00\n(D irq 0 drq 0)\n",
         "\tDriver\n\n\tCards:\n\t    A at 0x0 irq 0\n\t    B at 0x0 irq 0 drq 1\n\t    D irq 0 drq 0\n\n"},
        {"no final newline", "Driver\n\nCards:\n(SB at 0x220 irq 5 drq 1)", "\tDriver\n\n\tCards:\n\t    SB at 0x220 irq 5 drq 1\n\n"},
        {"a line of 300 characters is read as two", "Driver\n\nCards:\n" + std::string(300, 'q') + "\n",
         "\tDriver\n\n\tCards:\n\t    " + std::string(255, 'q') + "\n\t    " + std::string(45, 'q') + "\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MachineImage image;
        stamp_console(image);
        write_sndstat(image, c.sndstat);
        RunResult r = run_console(image, {"audio"});
        EXPECT_EQ(r.out, console_header() + title + c.body);
        EXPECT_EQ(r.err, "");
    }
}

// A text of blank lines has no driver line to show. Plain output then drops the section with its
// title, while verbose output still prints the title and the file name, since the file itself was
// found.
TEST(ConsoleSound, EmptyStatusText) {
    MachineImage image;
    stamp_console(image);
    write_sndstat(image, "\n\n   \n");
    EXPECT_EQ(run_console(image, {"sound"}).out, console_header());
    EXPECT_EQ(run_console(image, {"-v", "sound"}).out, console_header() + title_verbose);
}
