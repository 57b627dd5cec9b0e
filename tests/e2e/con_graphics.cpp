// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics sections of the console report: the adapter assignments with
// their description files, and the monitors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/image.h"

using namespace tavotest;

namespace {

// Builds a small machine image, runs the console report on it and compares the text it prints,
// byte for byte in most tests, with text put together here. A test stamps the image first, then
// writes the assignment list and, where needed, the description files that the list leads to, and
// only then runs the program. Expected output is the common header, a section title, the groups or
// monitors, and one closing newline. The constants and info() hold the pieces that several tests
// share, so a change in the report's layout is made there as well as in the literals. Runs with -X
// also pin which files are tried and in what order.
const std::string card_title = "    Graphics card configuration\n";
// This title ends with an empty line of its own, while the verbose monitor title below does not.
// Under -v an empty card section is therefore this text plus the closing newline.
const std::string card_title_verbose =
    "    Graphics card configuration\n\tFile:     /usr/lib/pixdex/pixcards\n\n";
const std::string screen_title = "    Graphics display configuration\n";
const std::string screen_title_verbose =
    "    Graphics display configuration\n\tFile:          /usr/lib/pixdex/pixscreens\n";

// The line a group falls back to when no description can be shown: the identifiers from the
// assignment, joined by single blanks, so a.v.c.m gives "a v c m".
std::string info(const std::string &identifiers) { return "\t    Info:      " + identifiers + "\n"; }

// The header lines that match the assignment console:acme.vga.c.m.
const std::string acme_headers =
    "VENDOR acme \"Acme\"\n"
    "MODEL vga VGA\n"
    "CLASS c Colour\n"
    "MODE m \"640x480\"\n";
// What acme_headers turns into: the text after each identifier, without its quotes. Change the two
// together, because the cases below pair them.
const std::string acme_rows =
    "\t    Vendor:    Acme\n"
    "\t    Model:     VGA\n"
    "\t    Class:     Colour\n"
    "\t    Mode:      640x480\n";
// Printed with -v only, ahead of the description, and also when the file was opened but the group
// still falls back to its identifiers.
const std::string acme_file_line = "\t    File:      /usr/lib/pixdex/acme/vga.pxd\n";

}  // namespace

// Devices are joined only while neighbouring lines carry the same four identifiers. No adapter
// file is written here, so each group ends in the fallback line.
TEST(ConsoleGraphics, ConsecutiveEqualAssignmentsFormOneGroup) {
    struct Case {
        const char *name;
        std::string pixcards;
        std::string body;
    };
    // In the last case tty06 has only three identifiers and tty07 none, so both lines are dropped.
    // A run of separators counts as one, which makes a..v.c.m equal to a.v.c.m; a leading colon is
    // skipped and a fifth identifier ignored. With /dev/ taken off the name, tty04 and tty05 end
    // up in one group. The other cases show that an empty line stands between groups but not
    // before the first.
    const Case cases[] = {
        {"console and tty01", "/dev/console:acme.vga.c.m\ntty01:acme.vga.c.m\n",
         "\tconsole, tty01\n" + info("acme vga c m")},
        {"an assignment that comes back is described again",
         "console:a.v.c.m\ntty01:a.v.c.m\ntty02:b.v.c.m\ntty03:a.v.c.m\n",
         "\tconsole, tty01\n" + info("a v c m") + "\n\ttty02\n" + info("b v c m") + "\n\ttty03\n" + info("a v c m")},
        {"identifiers compare case-sensitively", "tty01:a.v.c.m\ntty02:a.v.c.M\n",
         "\ttty01\n" + info("a v c m") + "\n\ttty02\n" + info("a v c M")},
        {"comments, blanks, short lines and separator runs",
         "# adapters\n\n   \ntty06:a.v.c\ntty07\n  /dev/tty04:a..v.c.m  \n:tty05:a.v.c.m.extra\n",
         "\ttty04, tty05\n" + info("a v c m")},
    };
    for (const Case &c : cases) {
        // Puts the case name into failure messages, since all cases share the same assertions.
        SCOPED_TRACE(c.name);
        MachineImage image;
        stamp_console(image);
        write_pixcards(image, c.pixcards);
        RunResult r = run_console(image, {"con"});
        EXPECT_EQ(r.out, console_header() + card_title + c.body + "\n");
        // The adapter files are missing in all these cases, yet without -X nothing is said about
        // it and the status stays 0.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The break depends on the length already written, not on the length the next name would bring.
// Seven names take 5 + 6 * 7 = 47 columns, so an eighth still follows; eight take 54, so the ninth
// starts a new line. A full line keeps its comma but has no blank after it.
TEST(ConsoleGraphics, DeviceListWrapsAfterFiftyColumns) {
    MachineImage image;
    stamp_console(image);
    std::string pixcards;
    // Gives tty01 to tty09 and then tty10 to tty17: the prefix changes at ten and i % 10 supplies
    // the last digit.
    for (int i = 1; i <= 17; ++i) pixcards += (i < 10 ? "tty0" : "tty1") + std::to_string(i % 10) + ":a.v.c.m\n";
    write_pixcards(image, pixcards);
    RunResult r = run_console(image, {"con"});
    EXPECT_EQ(r.out, console_header() + card_title +
                         "\ttty01, tty02, tty03, tty04, tty05, tty06, tty07, tty08,\n"
                         "\ttty09, tty10, tty11, tty12, tty13, tty14, tty15, tty16,\n"
                         "\ttty17\n" +
                         info("a v c m") + "\n");

    // Exactly 50 columns still take one more device.
    pixcards = "c:a.v.c.m\n";
    // "c" and seven times ", tty0N" make 1 + 7 * 7 = 50 columns, so tty08 is still added. That
    // brings the line to 57, and tty09 goes to the next one.
    for (int i = 1; i <= 9; ++i) pixcards += "tty0" + std::to_string(i) + ":a.v.c.m\n";
    write_pixcards(image, pixcards);
    EXPECT_EQ(run_console(image, {"con"}).out,
              console_header() + card_title + "\tc, tty01, tty02, tty03, tty04, tty05, tty06, tty07, tty08,\n\ttty09\n" +
                  info("a v c m") + "\n");
}

// The list exists, but its one line that is not a comment has two identifiers instead of four.
// With -v the title and file name appear all the same, followed by no group.
TEST(ConsoleGraphics, ListWithoutAssignmentsShowsNoSectionUnlessVerbose) {
    MachineImage image;
    stamp_console(image);
    write_pixcards(image, "# nothing configured\nconsole:a.v\n");
    EXPECT_EQ(run_console(image, {"con"}).out, console_header());
    EXPECT_EQ(run_console(image, {"-v", "con"}).out, console_header() + card_title_verbose + "\n");
}

// The assignment stays console:acme.vga.c.m throughout and only the description file changes. A
// description needs VENDOR, MODEL, CLASS and MODE lines for these identifiers in that order, then
// DATA and a block in braces with at least one value to show.
TEST(ConsoleGraphics, DescriptionFileHeaderSequenceAndData) {
    struct Case {
        const char *name;
        std::string pxd;
        std::string plain;    // the description without -v
        std::string verbose;  // and with -v
    };
    // The two results for a file that opens but yields no description: the verbose one differs
    // only in naming the file.
    const std::string fallback = info("acme vga c m");
    const std::string fallback_v = acme_file_line + info("acme vga c m");
    // Holds all six keys the report prints. XDRIVER is the one that shows up with -v only.
    const std::string full_block =
        "DATA\n{\n  XDRIVER = \"vga\";\n  VISUAL = \"PseudoColor\";\n  DEPTH = 8;\n"
        "  PIXWIDTH = 640;\n  PIXHEIGHT = 480;\n  FREQUENCY = \"60\";\n}\n";
    // The X driver alone is not enough for a plain description, so that case falls back without -v
    // but prints all rows with it. Values are cut at the semicolon before quotes are removed:
    // "x;y" gives x, and 8 followed by a blank and a semicolon keeps the blank. In the long line,
    // '#' and 254 x fill the 255 characters of one piece, so DEPTH = 24 begins the next piece and
    // is read as a key line. Values read before a header line interrupts a block are kept.
    const Case cases[] = {
        {"every key of a matching block", acme_headers + full_block,
         acme_rows + "\t    Visual:    PseudoColor\n\t    Depth:     8\n\t    Width:     640\n"
                     "\t    Height:    480\n\t    Frequency: 60\n",
         acme_file_line + acme_rows +
             "\t    X Driver:  vga\n\t    Visual:    PseudoColor\n\t    Depth:     8\n\t    Width:     640\n"
             "\t    Height:    480\n\t    Frequency: 60\n"},
        {"the assigned mode is not listed",
         "VENDOR acme Acme\nMODEL vga VGA\nCLASS c Colour\nMODE other Other\n" + full_block, fallback, fallback_v},
        {"a block of only the X driver", acme_headers + "DATA\n{\nXDRIVER = vga\n}\n", fallback,
         acme_file_line + acme_rows + "\t    X Driver:  vga\n"},
        {"blanks before the semicolon stay, an empty quoted value does not count",
         acme_headers + "DATA\n{\nVISUAL = \"\";\nDEPTH = 8 ;\n}\n", acme_rows + "\t    Depth:     8 \n",
         acme_file_line + acme_rows + "\t    Depth:     8 \n"},
        {"a header line with nothing after its identifier",
         "VENDOR acme\nMODEL vga VGA\nCLASS c Colour\nMODE m 640x480\nDATA\n{\nDEPTH = 8\n}\n", fallback,
         fallback_v},
        {"header keys out of sequence",
         "MODEL vga VGA\nVENDOR acme Acme\nCLASS c Colour\nMODE m 640x480\nDATA\n{\nDEPTH = 8\n}\n", fallback,
         fallback_v},
        {"keys and identifiers in any case, other lines between headers",
         "# comment\nvendor ACME Acme\n\nsomething else\nModel VGA VGA\nclass C Colour\nmode M \"640x480\"\n"
         "data\n{\ndepth=8\nPixWidth\t=\t640\n}\n",
         acme_rows + "\t    Depth:     8\n\t    Width:     640\n",
         acme_file_line + acme_rows + "\t    Depth:     8\n\t    Width:     640\n"},
        {"a quote without its end runs to the end of the line",
         "VENDOR acme \"Acme\nMODEL vga VGA\nCLASS c Colour\nMODE m 640x480\nDATA\n{\nVISUAL = \"Pseudo\n}\n",
         acme_rows + "\t    Visual:    Pseudo\n", acme_file_line + acme_rows + "\t    Visual:    Pseudo\n"},
        {"no DATA line before the braces", acme_headers + "{\nDEPTH = 8\n}\n", fallback, fallback_v},
        {"no opening brace", acme_headers + "DATA\nDEPTH = 8\n}\n", fallback, fallback_v},
        {"keys outside the braces are not read",
         acme_headers + "DEPTH = 4\nDATA\nDEPTH = 2\n{\nDEPTH = 8\n}\nDEPTH = 16\n", acme_rows + "\t    Depth:     8\n",
         acme_file_line + acme_rows + "\t    Depth:     8\n"},
        {"a header line inside a block restarts the sequence",
         acme_headers + "DATA\n{\nDEPTH = 8\nVENDOR acme Acme\nDEPTH = 16\n}\n", acme_rows + "\t    Depth:     8\n",
         acme_file_line + acme_rows + "\t    Depth:     8\n"},
        {"a header line for another identifier inside a block ends it",
         acme_headers + "DATA\n{\nDEPTH = 8\nVENDOR other Other\nDEPTH = 16\n}\n", acme_rows + "\t    Depth:     8\n",
         acme_file_line + acme_rows + "\t    Depth:     8\n"},
        {"a later MODE line for another mode takes the match away",
         acme_headers + "MODE other Other\nDATA\n{\nDEPTH = 8\n}\n", fallback, fallback_v},
        {"lines that are not key lines",
         acme_headers + "DATA\n{\nDEPTH 8\nDEPTHS = 9\nDEPTH\n= 7\nDEPTH = \"x;y\"\n}\n", acme_rows + "\t    Depth:     x\n",
         acme_file_line + acme_rows + "\t    Depth:     x\n"},
        {"a physical line of more than 255 characters is read as several",
         acme_headers + "DATA\n{\n#" + std::string(254, 'x') + "DEPTH = 24\n}\n", acme_rows + "\t    Depth:     24\n",
         acme_file_line + acme_rows + "\t    Depth:     24\n"},
        {"a description keeps 127 characters",
         "VENDOR acme " + std::string(127, 'A') + "BCD\nMODEL vga VGA\nCLASS c Colour\nMODE m \"640x480\"\n"
             "DATA\n{\nDEPTH = 8\n}\n",
         "\t    Vendor:    " + std::string(127, 'A') + "\n" + acme_rows.substr(acme_rows.find("\t    Model")) +
             "\t    Depth:     8\n",
         acme_file_line + "\t    Vendor:    " + std::string(127, 'A') + "\n" +
             acme_rows.substr(acme_rows.find("\t    Model")) + "\t    Depth:     8\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MachineImage image;
        stamp_console(image);
        write_pixcards(image, "console:acme.vga.c.m\n");
        // The two names choose the file, acme/vga.pxd below /usr/lib/pixdex, and must agree with
        // the first two identifiers of the assignment above.
        write_adapter(image, "acme", "vga", c.pxd);
        RunResult r = run_console(image, {"con"});
        EXPECT_EQ(r.out, console_header() + card_title + "\tconsole\n" + c.plain + "\n");
        EXPECT_EQ(r.err, "");
        // The same image is run again, so the plain and the verbose text come from identical
        // files.
        r = run_console(image, {"-v", "con"});
        EXPECT_EQ(r.out, console_header() + card_title_verbose + "\tconsole\n" + c.verbose + "\n");
    }
}

// VENDOR, MODEL and CLASS stand once and stay in force for the MODE lines after them. The second
// block for lo must have no effect: the first match is used, so DEPTH = 99 never appears.
TEST(ConsoleGraphics, SeveralModesInOneFile) {
    MachineImage image;
    stamp_console(image);
    write_pixcards(image, "console:acme.vga.c.lo\ntty01:acme.vga.c.hi\ntty02:acme.vga.c.lo\n");
    write_adapter(image, "acme", "vga",
                  "VENDOR acme Acme\nMODEL vga VGA\nCLASS c Colour\n"
                  "MODE lo \"640x480\"\nDATA\n{\nDEPTH = 8\n}\n"
                  "MODE hi \"1024x768\"\nDATA\n{\nDEPTH = 24\n}\n"
                  "MODE lo \"again\"\nDATA\n{\nDEPTH = 99\n}\n");
    const std::string common = "\t    Vendor:    Acme\n\t    Model:     VGA\n\t    Class:     Colour\n";
    const std::string lo = common + "\t    Mode:      640x480\n\t    Depth:     8\n";
    const std::string hi = common + "\t    Mode:      1024x768\n\t    Depth:     24\n";
    RunResult r = run_console(image, {"con"});
    // console and tty02 share a mode, but tty01 stands between them, so lo is described twice.
    EXPECT_EQ(r.out, console_header() + card_title + "\tconsole\n" + lo + "\n\ttty01\n" + hi + "\n\ttty02\n" + lo + "\n");
}

// Covers two separate limits: the length kept of one identifier, and the length of the path built
// from two of them.
TEST(ConsoleGraphics, IdentifierAndPathLimits) {
    MachineImage image;
    stamp_console(image);
    // Exactly as long as an identifier may be. The xyz and abc added to it below are cut off,
    // which makes tty01 and tty02 one group and leaves the short name in the path too.
    const std::string long_vendor = std::string(127, 'v');
    // Each name is within the identifier limit, but the path is not: 16 characters of directory,
    // 120, a slash, 120 and ".pxd" make 261, more than the 255 allowed.
    const std::string v120 = std::string(120, 'w');
    const std::string m120 = std::string(120, 'n');
    // Vendors that differ only past 127 characters are the same vendor.
    write_pixcards(image, "tty01:" + long_vendor + "xyz.m.c.d\ntty02:" + long_vendor + "abc.m.c.d\ntty03:" + v120 + "." +
                              m120 + ".c.d\n");
    RunResult r = run_console(image, {"-X", "con"});
    EXPECT_EQ(r.out, console_header() + card_title + "\ttty01, tty02\n" + info(long_vendor + " m c d") + "\n\ttty03\n" +
                         info(v120 + " " + m120 + " c d") + "\n");
    // The vendor shared by tty01 and tty02 is reported once, because they are one group. The last
    // three messages come from the sections after the cards, whose files this image does not have,
    // and so fix the order of the sections.
    EXPECT_EQ(r.err, "\nDEBUG: cannot open: /usr/lib/pixdex/" + long_vendor +
                         "/m.pxd: No such file or directory\n"
                         "\nDEBUG: cannot open: /usr/lib/pixdex/" +
                         v120 + "/" + m120 +
                         ".pxd: File name too long\n"
                         "\nDEBUG: cannot open: /usr/lib/pixdex/pixscreens: No such file or directory\n"
                         "\nDEBUG: cannot open: /usr/lib/event/ttys: No such file or directory\n"
                         "\nDEBUG: cannot open: /dev/sndstat: No such file or directory\n");
}

// Four monitor lines cover the outcomes: a file with usable keys, one without, a missing file, and
// a line that names no monitor.
TEST(ConsoleGraphics, MonitorsWithTheirKeysOrTheFallbackLine) {
    MachineImage image;
    stamp_console(image);
    write_pixscreens(image, "a.0:nec.ms\nb.1:sony.gdm\nc.2:eizo.none\nbroken.line\n");
    // "WIDTH 280" has no equals sign and is passed over, so the width comes from the later line.
    // Keys match in any case, blanks around the equals sign are optional, and the blank before the
    // semicolon stays in the value, as in "crt ".
    write_monitor(image, "nec", "ms",
                  "# a monitor\n"
                  "Type=crt ;\n"
                  "DESCRIPTION = \"NEC MultiSync\"\n"
                  "WIDTH 280\n"
                  "mon_vendor = NEC\n"
                  "MON_MODEL=\"MS 3D\"\n"
                  "WIDTH = 280\n"
                  "HEIGHT = \"210\";\n");
    // The file can be read but gives nothing to print: RESOLUTION and WIDTHS are not known keys,
    // and an empty quoted value does not count. The monitor gets the same line as one whose file
    // is missing.
    write_monitor(image, "sony", "gdm", "RESOLUTION = 1024\nWIDTHS = 3\nDESCRIPTION = \"\"\n");
    const std::string nec =
        "\tType:          crt \n"
        "\tDescription:   NEC MultiSync\n"
        "\tVendor:        NEC\n"
        "\tModel:         MS 3D\n"
        "\tWidth:         280\n"
        "\tHeight:        210\n";
    const std::string rest = "\tb 1 sony gdm\n\tc 2 eizo none\n";
    RunResult r = run_console(image, {"-X", "con"});
    EXPECT_EQ(r.out, console_header() + screen_title + nec + rest + "\n");
    // The path is announced before the file is opened, so it appears for all three monitors, while
    // only eizo's is followed by an error. broken.line leaves no trace here.
    EXPECT_EQ(r.err,
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixcards: No such file or directory\n"
              "\nDEBUG: graphmon: /usr/lib/pixdex/scrdex/nec/ms.mon\n"
              "\nDEBUG: graphmon: /usr/lib/pixdex/scrdex/sony/gdm.mon\n"
              "\nDEBUG: graphmon: /usr/lib/pixdex/scrdex/eizo/none.mon\n"
              "\nDEBUG: cannot open: /usr/lib/pixdex/scrdex/eizo/none.mon: No such file or directory\n"
              "\nDEBUG: cannot open: /usr/lib/event/ttys: No such file or directory\n"
              "\nDEBUG: cannot open: /dev/sndstat: No such file or directory\n");

    // -v echoes every line, the one without its colon too.
    r = run_console(image, {"-v", "con"});
    EXPECT_EQ(r.out, console_header() + screen_title_verbose + "\tInfo:          a.0:nec.ms\n" + nec +
                         "\tInfo:          b.1:sony.gdm\n\tb 1 sony gdm\n"
                         "\tInfo:          c.2:eizo.none\n\tc 2 eizo none\n"
                         "\tInfo:          broken.line\n\n");
}

// a.b.c.d has four parts but no colon, and x:y has a colon but too few parts, so neither is a
// monitor. With -v both are still echoed, without their surrounding blanks, while the comment line
// is not.
TEST(ConsoleGraphics, MonitorListWithoutCompleteLines) {
    MachineImage image;
    stamp_console(image);
    write_pixscreens(image, "# none\n  a.b.c.d  \nx:y\n");
    EXPECT_EQ(run_console(image, {"con"}).out, console_header());
    EXPECT_EQ(run_console(image, {"-v", "con"}).out,
              console_header() + screen_title_verbose + "\tInfo:          a.b.c.d\n\tInfo:          x:y\n\n");
}

TEST(ConsoleGraphics, MonitorPathOfMoreThan255CharactersIsNotOpened) {
    MachineImage image;
    stamp_console(image);
    // The path comes to 23 + 120 + 1 + 120 + 4 = 268 characters, although each name alone is short
    // enough to be kept whole.
    const std::string v = std::string(120, 'v'), m = std::string(120, 'm');
    write_pixscreens(image, "a.b:" + v + "." + m + "\n");
    RunResult r = run_console(image, {"-X", "con"});
    EXPECT_EQ(r.out, console_header() + screen_title + "\ta b " + v + " " + m + "\n\n");
    const std::string path = "/usr/lib/pixdex/scrdex/" + v + "/" + m + ".mon";
    // Looks for both messages as one string, so the refusal must come directly after the line that
    // announces the path.
    EXPECT_NE(r.err.find("\nDEBUG: graphmon: " + path + "\n\nDEBUG: cannot open: " + path + ": File name too long\n"),
              std::string::npos)
        << r.err;
}

// Each adapter file is read once per section, yet every group is described
// as when its file is read anew: a missing file is said again for each.
TEST(ConsoleGraphics, EveryGroupDescribedFromFilesReadOnce) {
    MachineImage image;
    stamp_console(image);
    // A path of more than 255 characters is never opened.
    const std::string v = std::string(120, 'v'), m = std::string(120, 'm'), far = v + "." + m;
    // The files alternate so that no two neighbouring lines are equal, which gives eight groups
    // from three files. acme/vga is needed for lo, hi, lo again and a mode it does not have, so an
    // answer kept from an earlier group would show up as a wrong description.
    write_pixcards(image,
                   "console:acme.vga.c.lo\ntty01:gone.x.c.lo\ntty02:acme.vga.c.hi\ntty03:gone.x.c.lo\n"
                   "tty04:acme.vga.c.lo\ntty05:" +
                       far + ".c.lo\ntty06:acme.vga.c.none\ntty07:" + far + ".c.lo\n");
    write_adapter(image, "acme", "vga",
                  "VENDOR acme Acme\nMODEL vga VGA\nCLASS c Colour\n"
                  "MODE lo \"640x480\"\nDATA\n{\nDEPTH = 8\n}\n"
                  "MODE hi \"1024x768\"\nDATA\n{\nDEPTH = 24\n}\n");
    const std::string common = "\t    Vendor:    Acme\n\t    Model:     VGA\n\t    Class:     Colour\n";
    const std::string lo = common + "\t    Mode:      640x480\n\t    Depth:     8\n";
    const std::string hi = common + "\t    Mode:      1024x768\n\t    Depth:     24\n";
    RunResult r = run_console(image, {"-X", "con"});
    EXPECT_EQ(r.out, console_header() + card_title + "\tconsole\n" + lo + "\n\ttty01\n" + info("gone x c lo") +
                         "\n\ttty02\n" + hi + "\n\ttty03\n" + info("gone x c lo") + "\n\ttty04\n" + lo +
                         "\n\ttty05\n" + info(v + " " + m + " c lo") + "\n\ttty06\n" +
                         info("acme vga c none") + "\n\ttty07\n" + info(v + " " + m + " c lo") + "\n");
    const std::string gone = "\nDEBUG: cannot open: /usr/lib/pixdex/gone/x.pxd: No such file or directory\n";
    const std::string too_long =
        "\nDEBUG: cannot open: /usr/lib/pixdex/" + v + "/" + m + ".pxd: File name too long\n";
    // Two messages for each file that cannot be opened, one per group that names it. The mode none
    // adds no message, because its file is there and only the mode is missing.
    EXPECT_EQ(r.err, gone + gone + too_long + too_long +
                         "\nDEBUG: cannot open: /usr/lib/pixdex/pixscreens: No such file or directory\n"
                         "\nDEBUG: cannot open: /usr/lib/event/ttys: No such file or directory\n"
                         "\nDEBUG: cannot open: /dev/sndstat: No such file or directory\n");
}

// Remembering a file takes memory even when it cannot be opened: an
// assignment list that names ever more files is described in memory that
// grows no faster than the list.
TEST(ConsoleGraphics, AssignmentsOfManyMissingFilesNeedBoundedMemory) {
    if (built_with_address_sanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs an unlimited address space";
    MachineImage image;
    stamp_console(image);
    std::string pixcards, groups;
    for (int i = 0; i < 80000; ++i) {
        const std::string vendor = "v" + std::to_string(i);
        pixcards += "d:" + vendor + ".m.c.x\n";
        // Only the first group goes without the empty line in front, as in the other tests.
        groups += (i ? "\n\td\n" : "\td\n") + info(vendor + " m c x");
    }
    write_pixcards(image, pixcards);
    // Calls run() itself because the address space limit is passed among its options.
    RunResult r = run({.program = "kip", .args = {"con"}, .image = &image, .address_space_limit = 64u << 20});
    // Stops here if the program failed, since comparing cut-off output would only hide the cause
    // printed from r.err.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Megabytes of text: where they part, rather than a diff of them all.
    const std::string expected = console_header() + card_title + groups + "\n";
    // With both ends given, the search stops at the end of the shorter text. If one text is a
    // prefix of the other, the result is the shorter length, which is still a valid start for
    // substr.
    const size_t same = std::mismatch(r.out.begin(), r.out.end(), expected.begin(), expected.end()).first - r.out.begin();
    // Shows 80 bytes beginning 40 before the difference: one at byte 1000 prints from byte 960.
    // The start is held at 0 for an early difference.
    EXPECT_TRUE(r.out == expected) << "the output of " << r.out.size() << " bytes parts from the expected "
                                   << expected.size() << " at byte " << same << ": "
                                   << r.out.substr(same > 40 ? same - 40 : 0, 80);
}
