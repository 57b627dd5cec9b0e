// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse section of the console report: the terminal assignments, their
// grouping, and the description lines with their continuations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console.h"
#include "support/image.h"

using namespace tavotest;

namespace {

// Checks the mouse section by writing two lists into a machine image, the terminal assignments and
// the device descriptions, and comparing what the report prints for them. Neighbouring terminals
// of one type form a group, and the type is then looked up in the description list to give driver,
// description and port, or an unknown-type line. The tests take the two steps in turn: first how
// assignment lines are read and grouped, then how a description line is joined, cut and split into
// words. The last ones use -X to see which description line was chosen for a group.
const std::string title = "    Mouse configuration\n";
// Unlike the verbose card title, this one has no empty line at its end, because each group here,
// the first included, brings its own in front.
const std::string title_verbose =
    "    Mouse configuration\n\tFiles:\t/usr/lib/event/ttys\n\t\t/usr/lib/event/devices\n";
// The second word becomes the port, the fourth the driver, and the quoted text after NAME= the
// description. ps2_rows must change along with it.
const std::string ps2_line = "ps2 /dev/kdmouse 1 ps2drv NAME=\"PS/2 mouse\"\n";
const std::string ps2_rows =
    "\t    Driver:      ps2drv\n"
    "\t    Description: PS/2 mouse\n"
    "\t    Port:        /dev/kdmouse\n";

// The row printed in place of a description, with the type exactly as the assignment gave it,
// blanks included.
std::string unknown(const std::string &type) { return "\t    Unknown mouse type: " + type + "\n"; }

}  // namespace

TEST(ConsoleMouse, OneGroupWithDriverDescriptionAndPort) {
    MachineImage image;
    stamp_console(image);
    write_mouse_ttys(image, "tty00 ps2\ntty01 ps2\n");
    // The serial line comes first and names /dev/tty00 as its port, so the test also shows that
    // the lookup goes by the type and not by the terminal's name.
    write_mouse_devices(image, "serial /dev/tty00 1 msdrv NAME=\"Serial\"\n" + ps2_line);
    RunResult r = run_console(image, {"con"});
    EXPECT_EQ(r.out, console_header() + title + "\n\ttty00, tty01\n" + ps2_rows + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = run_console(image, {"-v", "con"});
    EXPECT_EQ(r.out, console_header() + title_verbose + "\n\ttty00, tty01\n" + ps2_rows + "\n");
}

TEST(ConsoleMouse, AssignmentLines) {
    struct Case {
        const char *name;
        std::string ttys;
        std::string body;
    };
    // The first blank ends the terminal name and the rest is the type. " tty02 ps2" therefore has
    // an empty name and the type "tty02 ps2", which is not in the list. Ignored lines do not split
    // a group: ttyp1 serial stands between tty00 and tty01, yet the two stay together. Blanks
    // before the type and at the end of the line are dropped.
    const Case cases[] = {
        {"pseudo-terminals, comments, empty lines and lone words are ignored",
         "# mice\n\nttyp0 ps2\ntty00 ps2\nlonely\nttyp1 serial\ntty01   ps2  \n",
         "\n\ttty00, tty01\n" + ps2_rows},
        {"a leading blank makes an empty terminal name", "tty00 ps2\n tty02 ps2\n",
         "\n\ttty00\n" + ps2_rows + "\n\t\n" + unknown("tty02 ps2")},
        {"a type missing from the list, then one that is there", "tty00 serial\ntty01 ps2\n",
         "\n\ttty00\n" + unknown("serial") + "\n\ttty01\n" + ps2_rows},
        {"types compare case-sensitively and may hold blanks", "tty00 ps2\ntty01 PS2\ntty02 ps2 extra\n",
         "\n\ttty00\n" + ps2_rows + "\n\ttty01\n" + unknown("PS2") + "\n\ttty02\n" + unknown("ps2 extra")},
        {"a type that comes back is described again", "tty00 ps2\ntty01 serial\ntty02 ps2\n",
         "\n\ttty00\n" + ps2_rows + "\n\ttty01\n" + unknown("serial") + "\n\ttty02\n" + ps2_rows},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MachineImage image;
        stamp_console(image);
        write_mouse_ttys(image, c.ttys);
        // The list describes ps2 alone, so serial, PS2 and "ps2 extra" must all come out as
        // unknown.
        write_mouse_devices(image, ps2_line);
        RunResult r = run_console(image, {"con"});
        EXPECT_EQ(r.out, console_header() + title + c.body + "\n");
        EXPECT_EQ(r.err, "");
    }
}

// Follows the same rule as the device list of the card section: a name is added as long as the
// line has not passed 50 columns. Eight names take 54, so the ninth wraps.
TEST(ConsoleMouse, TerminalListWrapsAfterFiftyColumns) {
    MachineImage image;
    stamp_console(image);
    std::string ttys;
    for (int i = 1; i <= 17; ++i) ttys += (i < 10 ? "tty0" : "tty1") + std::to_string(i % 10) + " ps2\n";
    write_mouse_ttys(image, ttys);
    write_mouse_devices(image, ps2_line);
    EXPECT_EQ(run_console(image, {"con"}).out, console_header() + title +
                                                   "\n\ttty01, tty02, tty03, tty04, tty05, tty06, tty07, tty08,\n"
                                                   "\ttty09, tty10, tty11, tty12, tty13, tty14, tty15, tty16,\n"
                                                   "\ttty17\n" +
                                                   ps2_rows + "\n");

    // Exactly 50 columns still take one more terminal.
    ttys = "t ps2\n";
    // "t" and seven times ", tty0N" make 1 + 7 * 7 = 50, so tty08 still fits and tty09 wraps.
    for (int i = 1; i <= 9; ++i) ttys += "tty0" + std::to_string(i) + " ps2\n";
    write_mouse_ttys(image, ttys);
    EXPECT_EQ(run_console(image, {"con"}).out,
              console_header() + title + "\n\tt, tty01, tty02, tty03, tty04, tty05, tty06, tty07, tty08,\n\ttty09\n" +
                  ps2_rows + "\n");
}

TEST(ConsoleMouse, DescriptionLines) {
    struct Case {
        const char *name;
        std::string devices;
        std::string rows;
    };
    const std::string filler(100, 'y');
    // Thirty pieces of 100 characters join into a single word, since a continuation adds no blank.
    // The logical line has 17 + 3000 + 16 = 3033 characters, and NAME at its far end must still be
    // found.
    std::string continued = "ps2 /dev/m 1 drv \\\n";
    for (int i = 0; i < 30; ++i) continued += filler + "\\\n";
    continued += " NAME=\"Far away\"\n";
    // A line describes a type only if white space follows the name: "ps2" alone is passed over,
    // "ps2 " matches. With fewer than four words the driver is the type itself, and a missing port
    // or description drops its row. In the 1023-character case the text before NAME is 17 + 1100 =
    // 1117 characters long, so NAME falls into the next piece, which counts as a line of its own.
    // A backslash at the very end of the file is removed and the line still used.
    const Case cases[] = {
        {"two words: the driver is the type", "ps2 /dev/m\n",
         "\t    Driver:      ps2\n\t    Port:        /dev/m\n"},
        {"the type alone", "ps2 \n", "\t    Driver:      ps2\n"},
        {"the type with no white space after it describes nothing", "ps2\nps2 /dev/m\n",
         "\t    Driver:      ps2\n\t    Port:        /dev/m\n"},
        {"a name must be followed by white space", "ps2x a b c\nps2\tp q d NAME=\"Second\"\n",
         "\t    Driver:      d\n\t    Description: Second\n\t    Port:        p\n"},
        {"a backslash joins two lines without a blank",
         "ps2 /dev/mo\\\nuse 1 drv NAME=\"Joined\"\n",
         "\t    Driver:      drv\n\t    Description: Joined\n\t    Port:        /dev/mouse\n"},
        {"empty lines and carriage returns", "\n\r\n\nps2 /dev/m 1 drv NAME=\"CR\"\r\n",
         "\t    Driver:      drv\n\t    Description: CR\n\t    Port:        /dev/m\n"},
        {"a name without its closing quote", "ps2 /dev/m 1 drv NAME=\"open\n",
         "\t    Driver:      drv\n\t    Port:        /dev/m\n"},
        {"the words count over the joined line", "ps2 \\\n/dev/m\\\n \\\n1 drv\n",
         "\t    Driver:      drv\n\t    Port:        /dev/m\n"},
        {"a logical line of more than 3000 characters", continued,
         "\t    Driver:      drv\n\t    Description: Far away\n\t    Port:        /dev/m\n"},
        {"a physical line is read in pieces of 1023 characters",
         "ps2 /dev/m 1 drv " + std::string(1100, 'z') + " NAME=\"Beyond\"\n",
         "\t    Driver:      drv\n\t    Port:        /dev/m\n"},
        {"a final continuation at the end of the file", "ps2 /dev/m 1 d\\",
         "\t    Driver:      d\n\t    Port:        /dev/m\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MachineImage image;
        stamp_console(image);
        write_mouse_ttys(image, "tty00 ps2\n");
        write_mouse_devices(image, c.devices);
        RunResult r = run_console(image, {"con"});
        // c.rows follows directly on the terminal line, so a row that is dropped must leave no
        // empty line behind.
        EXPECT_EQ(r.out, console_header() + title + "\n\ttty00\n" + c.rows + "\n");
        EXPECT_EQ(r.err, "");
    }
}

// One debug line is written per group whose type is found, not per terminal: tty00 and tty01 share
// one, tty03 has its own, and the unknown serial has none.
TEST(ConsoleMouse, DebugLinesForEachDescription) {
    MachineImage image;
    stamp_console(image);
    write_mouse_ttys(image, "tty00 ps2\ntty01 ps2\ntty02 serial\ntty03 ps2\n");
    write_mouse_devices(image, ps2_line);
    RunResult r = run_console(image, {"-X", "con"});
    EXPECT_EQ(r.out, console_header() + title + "\n\ttty00, tty01\n" + ps2_rows + "\n\ttty02\n" + unknown("serial") +
                         "\n\ttty03\n" + ps2_rows + "\n");
    // ps2_line brings the newline at the end of the message.
    const std::string mouse_debug = "\nDEBUG: Mouse: " + ps2_line;
    EXPECT_EQ(r.err,
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixcards: No such file or directory\n"
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixscreens: No such file or directory\n" +
                  mouse_debug + mouse_debug + "\nDEBUG: cannot open: /dev/sndstat: No such file or directory\n");
}

TEST(ConsoleMouse, WithoutTheDescriptionListEveryTypeIsUnknown) {
    MachineImage image;
    stamp_console(image);
    write_mouse_ttys(image, "tty00 ps2\ntty01 serial\n");
    RunResult r = run_console(image, {"-X", "con"});
    EXPECT_EQ(r.out, console_header() + title + "\n\ttty00\n" + unknown("ps2") + "\n\ttty01\n" + unknown("serial") + "\n");
    // Said once for each of the two groups, although the same file is missing both times.
    const std::string missing = "\nDEBUG: cannot open: /usr/lib/event/devices: No such file or directory\n";
    EXPECT_NE(r.err.find(missing + missing + "\nDEBUG: cannot open: /dev/sndstat"), std::string::npos) << r.err;
}

// The list is there but holds only a comment, a pseudo-terminal and an empty line, so the section
// appears with -v alone, and then without a group.
TEST(ConsoleMouse, AssignmentListWithoutAssignments) {
    MachineImage image;
    stamp_console(image);
    write_mouse_ttys(image, "# none\nttyp0 ps2\n\n");
    EXPECT_EQ(run_console(image, {"con"}).out, console_header());
    EXPECT_EQ(run_console(image, {"-v", "con"}).out, console_header() + title_verbose + "\n");
}

// The description list is read once per run; each group still gets the line
// a search would find: the line found last when it describes the group's
// type, otherwise the first line that does.
TEST(ConsoleMouse, GroupsAnsweredFromTheListReadOnce) {
    MachineImage image;
    stamp_console(image);
    write_mouse_ttys(image,
                     "tty00 ps2\ntty01 serial\ntty02 ps2\ntty03 bus\ntty04 ps2\n"
                     "tty05 ps2 x\ntty06 ps2\ntty07 serial\ntty08 ps2\n");
    write_mouse_devices(image,
                        "serial /dev/tty00 1 msdrv NAME=\"Serial\"\n"
                        "ps2 y first\n" +
                            ps2_line + "ps2 x second\n");
    const std::string serial_rows =
        "\t    Driver:      msdrv\n\t    Description: Serial\n\t    Port:        /dev/tty00\n";
    const std::string first_ps2 = "\t    Driver:      ps2\n\t    Port:        y\n";
    // Words are counted from the start of the line even when the type itself holds a blank. In
    // "ps2 x second" the second word is x, so x is the port, and with only three words the driver
    // is the type.
    const std::string ps2_x = "\t    Driver:      ps2 x\n\t    Port:        x\n";
    // After "ps2 x", the line found for it also describes "ps2".
    const std::string ps2_from_x = "\t    Driver:      ps2\n\t    Port:        x\n";
    // tty02 follows serial, whose line does not describe ps2, so the search starts over and finds
    // "ps2 y first". tty06 follows "ps2 x", whose line does describe ps2, so it is reused and the
    // port is x. After serial at tty07, tty08 is back at the first line. ps2_line is never chosen,
    // because another ps2 line stands ahead of it.
    RunResult r = run_console(image, {"-X", "con"});
    EXPECT_EQ(r.out, console_header() + title + "\n\ttty00\n" + first_ps2 + "\n\ttty01\n" + serial_rows +
                         "\n\ttty02\n" + first_ps2 + "\n\ttty03\n" + unknown("bus") + "\n\ttty04\n" + first_ps2 +
                         "\n\ttty05\n" + ps2_x + "\n\ttty06\n" + ps2_from_x + "\n\ttty07\n" + serial_rows +
                         "\n\ttty08\n" + first_ps2 + "\n");
    const std::string serial_debug = "\nDEBUG: Mouse: serial /dev/tty00 1 msdrv NAME=\"Serial\"\n";
    const std::string first_debug = "\nDEBUG: Mouse: ps2 y first\n";
    const std::string x_debug = "\nDEBUG: Mouse: ps2 x second\n";
    // Eight lines for nine groups, since bus is not found. The one for tty04 shows that an unknown
    // type in between does not disturb the line found last.
    EXPECT_NE(r.err.find(first_debug + serial_debug + first_debug + first_debug + x_debug + x_debug + serial_debug +
                         first_debug + "\nDEBUG: cannot open: /dev/sndstat"),
              std::string::npos)
        << r.err;

    // Behind more than a megabyte of other lines, the same answers.
    const std::string expected = r.out;
    // Adds lines until 1200 * 1024 = 1228800 bytes are reached. The current size makes each name
    // different, and none of them is a type that the terminals ask for.
    std::string filler;
    while (filler.size() < (1200u << 10)) filler += "filler" + std::to_string(filler.size()) + " /dev/f 1 fdrv\n";
    write_mouse_devices(image, filler +
                                   "serial /dev/tty00 1 msdrv NAME=\"Serial\"\n"
                                   "ps2 y first\n" +
                                   ps2_line + "ps2 x second\n");
    r = run_console(image, {"con"});
    // The earlier run had -X and this one has not; debug lines go to the error output, so the two
    // reports can be compared directly.
    EXPECT_EQ(r.out, expected);
}
