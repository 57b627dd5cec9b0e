// SPDX-License-Identifier: GPL-2.0-or-later
// The console report as a whole: its names, the order of its four sections,
// the sections left out when their files are missing, and files of any
// content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console.h"
#include "support/image.h"

using namespace tavotest;
using namespace std::string_literals;

namespace {

// Each test builds a machine image, writes the description files its sections need, runs the built
// console report on it and compares the output, mostly as whole text along with error text and
// exit status. The full image below feeds all four sections, and the row constants after it hold
// the text those files must yield, so a change to one side needs the same change on the other. The
// rows are cut where verbose output inserts lines, which lets the plain and verbose expectations
// share them. A section whose files are not written is expected to vanish without a message.
void write_full_console(const MachineImage &image) {
    write_pixcards(image, "/dev/console:acme.vga.c.m\ntty01:acme.vga.c.m\n");
    write_adapter(image, "acme", "vga",
                  "VENDOR acme \"Acme Graphics\"\n"
                  "MODEL vga VGA adapter\n"
                  "CLASS c Colour\n"
                  "MODE m \"640x480 256 colours\"\n"
                  "DATA\n"
                  "{\n"
                  "    XDRIVER = \"vga256\";\n"
                  "    VISUAL = \"PseudoColor\";\n"
                  "    DEPTH = 8;\n"
                  "    PIXWIDTH = 640;\n"
                  "    PIXHEIGHT = 480;\n"
                  "    FREQUENCY = 60;\n"
                  "}\n");
    write_pixscreens(image, "console.0:nec.multisync\n");
    write_monitor(image, "nec", "multisync",
                  "DESCRIPTION = \"NEC MultiSync 3D\"\n"
                  "MON_VENDOR = NEC\n"
                  "MON_MODEL = \"MultiSync 3D\";\n"
                  "WIDTH = 280\n"
                  "HEIGHT = 210\n"
                  "TYPE = color\n");
    write_mouse_ttys(image, "tty00 ps2\n");
    write_mouse_devices(image, "ps2 /dev/kdmouse 1 ps2drv NAME=\"PS/2 mouse\"\n");
    write_sndstat(image, "Sound Driver:3.5.4 (Wed Jul 21 1999)\n\nCards:\nSoundBlaster at 0x220 irq 5 drq 1\n");
}

// Kept apart from the values that follow because the verbose report puts the X Driver row between
// Mode and Visual. The plain report joins the two constants directly.
const std::string adapter_rows =
    "\t    Vendor:    Acme Graphics\n"
    "\t    Model:     VGA adapter\n"
    "\t    Class:     Colour\n"
    "\t    Mode:      640x480 256 colours\n";
const std::string adapter_values =
    "\t    Visual:    PseudoColor\n"
    "\t    Depth:     8\n"
    "\t    Width:     640\n"
    "\t    Height:    480\n"
    "\t    Frequency: 60\n";
// The quotes and semicolons of the monitor file do not reach the report: both the bare NEC and the
// quoted "MultiSync 3D"; come out as plain text.
const std::string monitor_rows =
    "\tDescription:   NEC MultiSync 3D\n"
    "\tVendor:        NEC\n"
    "\tModel:         MultiSync 3D\n"
    "\tWidth:         280\n"
    "\tHeight:        210\n"
    "\tType:          color\n";
// Joined from two files: the ttys line "tty00 ps2" gives the terminal and a key, and the devices
// line that starts with ps2 gives the port, the driver and the quoted NAME.
const std::string mouse_rows =
    "\ttty00\n"
    "\t    Driver:      ps2drv\n"
    "\t    Description: PS/2 mouse\n"
    "\t    Port:        /dev/kdmouse\n";
// The version is cut at the opening parenthesis and keeps the space before it, so the blank after
// 3.5.4 is part of the expected text. These rows also end with their own blank line, which the
// tests add by hand for the other sections.
const std::string sound_rows =
    "\tSound Driver:\n"
    "\t    3.5.4 \n"
    "\t    Wed Jul 21 1999\n"
    "\n"
    "\tCards:\n"
    "\t    SoundBlaster at 0x220 irq 5 drq 1\n"
    "\n";

}  // namespace

TEST(ConReport, EveryFileMissingLeavesOnlyTheHeaderUnderEveryName) {
    MachineImage image;
    stamp_console(image);
    struct Call {
        std::string program;
        std::vector<std::string> args;
    };
    // One program takes the report name after -r, the other takes it bare. The names for the
    // screen, keyboard and sound all lead to the same console report, and -v adds nothing when no
    // file is there to be named.
    const Call calls[] = {
        {"tavo", {"-r", "con"}},    {"tavo", {"-v", "-r", "console"}}, {"kip", {"con"}},  {"kip", {"-v", "screen"}},
        {"kip", {"keyboard"}},      {"kip", {"kbd"}},                  {"kip", {"sound"}}, {"kip", {"audio"}},
    };
    for (const Call &call : calls) {
        SCOPED_TRACE(call.program + " " + call.args.back());
        RunResult r = run_console(image, call.args, call.program);
        EXPECT_EQ(r.out, console_header());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(ConReport, DebugNamesEachMissingFileByItsNominalPath) {
    MachineImage image;
    stamp_console(image);
    RunResult r = run_console(image, {"-X", "con"});
    EXPECT_EQ(r.out, console_header());
    // The messages follow the order in which the sections look for their files, and the paths are
    // those of the real machine, not of the image's directory. With ttys missing, the mouse
    // section's second file, devices, gets no message.
    EXPECT_EQ(r.err,
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixcards: No such file or directory\n"
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixscreens: No such file or directory\n"
              "\nDEBUG: cannot open: /usr/lib/event/ttys: No such file or directory\n"
              "\nDEBUG: cannot open: /dev/sndstat: No such file or directory\n");
    EXPECT_EQ(r.status, 0);
}

TEST(ConReport, FourSectionsInOrder) {
    MachineImage image;
    stamp_console(image);
    write_full_console(image);
    // Both terminals name the same adapter entry, so they share one heading, "console, tty01",
    // with the /dev/ prefix dropped. The single newlines between the parts are the blank lines
    // that close a section.
    const std::string expected = console_header() + "    Graphics card configuration\n\tconsole, tty01\n" +
                                 adapter_rows + adapter_values + "\n" + "    Graphics display configuration\n" +
                                 monitor_rows + "\n" + "    Mouse configuration\n\n" + mouse_rows + "\n" +
                                 "    Sound configuration\n\n" + sound_rows;
    RunResult r = run_console(image, {"-r", "con"}, "tavo");
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // The debug option adds to the error text alone: the same expected output serves both runs,
    // which also use different names for the report.
    r = run_console(image, {"-X", "screen"});
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err,
              "\nDEBUG: graphmon: /usr/lib/pixdex/scrdex/nec/multisync.mon\n"
              "\nDEBUG: Mouse: ps2 /dev/kdmouse 1 ps2drv NAME=\"PS/2 mouse\"\n");
    EXPECT_EQ(r.status, 0);
}

TEST(ConReport, VerboseNamesEveryFile) {
    MachineImage image;
    stamp_console(image);
    write_full_console(image);
    RunResult r = run_console(image, {"-v", "console"});
    // Verbose output adds a file line to each section, the X Driver row and the display's Info
    // line. In the sound section the File line takes the place of the blank line under the title,
    // so that row constant can follow directly.
    EXPECT_EQ(r.out, console_header() +
                         "    Graphics card configuration\n"
                         "\tFile:     /usr/lib/pixdex/pixcards\n"
                         "\n"
                         "\tconsole, tty01\n"
                         "\t    File:      /usr/lib/pixdex/acme/vga.pxd\n" +
                         adapter_rows + "\t    X Driver:  vga256\n" + adapter_values + "\n" +
                         "    Graphics display configuration\n"
                         "\tFile:          /usr/lib/pixdex/pixscreens\n"
                         "\tInfo:          console.0:nec.multisync\n" +
                         monitor_rows + "\n" +
                         "    Mouse configuration\n"
                         "\tFiles:\t/usr/lib/event/ttys\n"
                         "\t\t/usr/lib/event/devices\n"
                         "\n" +
                         mouse_rows + "\n" +
                         "    Sound configuration\n"
                         "\tFile:     /dev/sndstat\n" +
                         sound_rows);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ConReport, NulBytesEndALineWhereTheyStand) {
    MachineImage image;
    stamp_console(image);
    // The s suffix keeps the bytes after the NUL; converted from a plain literal, the string would
    // end there and the test would prove nothing. The rest of that line, tty09 included, must be
    // dropped, while reading goes on at the next newline: "Cards:" loses " hidden" but still gets
    // SB.
    write_pixcards(image, "console:a.v.c.m\0tty09:b.v.c.m\n"s);
    write_adapter(image, "a", "v",
                  "VENDOR a A\nMODEL v V\nCLASS c C\nMODE m M\nDATA\n{\nDEPTH = 8\0 = 16\n}\n"s);
    write_sndstat(image, "Drv\n\nCards:\0 hidden\nSB\n"s);
    RunResult r = run_console(image, {"con"});
    EXPECT_EQ(r.out, console_header() +
                         "    Graphics card configuration\n"
                         "\tconsole\n"
                         "\t    Vendor:    A\n"
                         "\t    Model:     V\n"
                         "\t    Class:     C\n"
                         "\t    Mode:      M\n"
                         "\t    Depth:     8\n"
                         "\n"
                         "    Sound configuration\n"
                         "\n"
                         "\tDrv\n"
                         "\n"
                         "\tCards:\n"
                         "\t    SB\n"
                         "\n");
    EXPECT_EQ(r.status, 0);
}

// Unbalanced quotes and braces, stray NUL bytes, very long lines, no final
// newline and thousands of lines in every file: the report runs to its end.
TEST(ConReport, HostileFilesNeverUpsetTheReport) {
    MachineImage image;
    stamp_console(image);
    std::string junk;
    const std::string pieces[] = {
        "{",        "}",         "DATA",      "VENDOR a \"", "MODEL v", "CLASS c c", "MODE m \"\"\"",
        "DEPTH=\"", "DEPTH = ;", "\"\"\"\"\"", "NAME=\"",    " at ",    "(",         ")",
        "at 0x",    "irq",       "\\",        "a.v.c.m",     ":",       ".:.:.:",    "tty00",
    };
    // The steps 7, 13 and 5 run against 21 pieces and 8 filler characters to vary the mix. At i =
    // 13 the piece is ")", followed by 700 equals signs and a newline. The step of 7 divides 21,
    // so NUL bytes always follow one of the same three pieces: "{", DEPTH=" or "at 0x".
    for (int i = 0; i < 4000; ++i) {
        junk += pieces[i % std::size(pieces)];
        if (i % 7 == 0) junk += std::string(1, '\0');
        if (i % 13 == 0) junk += std::string(700, "x\\ \t;=\"{"[i % 8]);
        junk += (i % 5 == 0) ? " " : "\n";
    }
    junk += "VENDOR a \"unterminated";  // and no final newline
    // A valid first line comes before the junk so that the report finds adapter a.v and goes on to
    // read its file, which is junk from the start. The display and ttys files begin with a good
    // line for the same reason.
    write_pixcards(image, "console:a.v.c.m\n" + junk);
    write_adapter(image, "a", "v", junk);
    write_pixscreens(image, "a.b:a.v\n" + junk);
    write_monitor(image, "a", "v", junk);
    write_mouse_ttys(image, "tty00 a\n" + junk);
    write_mouse_devices(image, junk);
    write_sndstat(image, junk);
    for (const char *verbosity : {"-X", "-v"}) {
        SCOPED_TRACE(verbosity);
        RunResult r = run_console(image, {verbosity, "con"});
        EXPECT_EQ(r.status, 0);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // output begins with the header. The last section's title then shows that the run got past
        // the other three; the rows between are left open.
        EXPECT_EQ(r.out.rfind(console_header(), 0), 0u);
        EXPECT_NE(r.out.find("    Sound configuration\n"), std::string::npos);
        EXPECT_EQ(r.err.find("ERROR"), std::string::npos);
    }
}
