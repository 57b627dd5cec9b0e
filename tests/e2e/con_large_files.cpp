// SPDX-License-Identifier: GPL-2.0-or-later
// The console report's description files, small and large: a mouse
// description list of some hundred kilobytes and one of more than a
// megabyte, an adapter file of ten thousand modes and one of thirty
// thousand. Earlier builds read files of the larger sizes another way;
// the outputs they gave (plain, verbose and with debug lines) are kept in
// tests/e2e/golden/ and every size must give them still.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/image.h"

using namespace tavotest;

namespace {

std::string golden(const std::string &name) {
    const std::string path = std::string(TAVO_SOURCE_DIR) + "/tests/e2e/golden/" + name;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << "no golden file " << name;
    return file_bytes(path);
}

// Where two long texts part, rather than a diff of them all.
::testing::AssertionResult same_text(const std::string &got, const std::string &want) {
    if (got == want) return ::testing::AssertionSuccess();
    const size_t at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    const size_t from = at > 60 ? at - 60 : 0;
    return ::testing::AssertionFailure() << "the text of " << got.size() << " bytes parts from the expected "
                                         << want.size() << " at byte " << at << ":\n got: " << got.substr(from, 120)
                                         << "\nwant: " << want.substr(from, 120);
}

// Plain, verbose and with debug lines, against the outputs kept for them.
void expect_golden_runs(const MachineImage &image, const std::string &name) {
    const struct {
        const char *suffix;
        std::vector<std::string> args;
    } runs[] = {{"", {"con"}}, {"-v", {"-v", "con"}}, {"-X", {"-X", "con"}}};
    for (const auto &run : runs) {
        SCOPED_TRACE(name + run.suffix);
        RunResult r = run_console(image, run.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(same_text(r.out, golden(name + run.suffix + ".out")));
        EXPECT_TRUE(same_text(r.err, golden(name + run.suffix + ".err")));
    }
}

std::string filler_devices(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i)
        text += "filler" + std::to_string(i) + " /dev/f" + std::to_string(i) + " 1 fdrv NAME=\"Filler\"\n";
    return text;
}

// Types described at the start, among the filler and after it; found last
// and found again; with blanks in them; joined from continued lines; and
// missing.
std::string mouse_devices(int filler_lines) {
    std::string continued = "long /dev/long 1 longdrv \\\n";
    for (int i = 0; i < 40; ++i) continued += std::string(90, static_cast<char>('a' + i % 26)) + "\\\n";
    continued += " NAME=\"Long\"\n";
    return "serial /dev/tty00 1 msdrv NAME=\"Serial\"\n"
           "ps2 y first\n"
           "ps2 /dev/kdmouse 1 ps2drv NAME=\"PS/2 mouse\"\n"
           "ps2 x second\n"
           "bus\n"
           "\n\r\n" +
           filler_devices(0, filler_lines / 2) +
           "middle /dev/mid 1 middrv NAME=\"Middle\"\n"
           "middle /dev/mid2 1 second\n"
           "tty16 late /dev/odd 1 odddrv\n"
           "joined /dev/jo\\\nined 1 jdrv NAME=\"Joi\\\nned\"\n" +
           filler_devices(filler_lines / 2, filler_lines) +
           "late one /dev/l1 1 l1drv NAME=\"Late one\"\n"
           "late /dev/late 1 latedrv NAME=\"Late \\\ncontinued\"\r\n"
           "filler77 /dev/again 1 again\n" +
           continued + "last\t/dev/last 1 lastdrv NAME=\"Last\"\n";
}

const char mouse_ttys[] =
    "tty00 ps2\ntty01 serial\ntty02 ps2\ntty03 bus\ntty04 ps2\ntty05 ps2 x\ntty06 ps2\ntty07 serial\n"
    "tty08 ps2\ntty09 middle\ntty10 middle\ntty11 late one\ntty12 ps2\ntty13 joined\ntty14 nowhere\n"
    "tty15 late\n tty16 late\ntty17 serial\ntty18 filler77\ntty19 filler77\ntty20 long\ntty21 last\n"
    "ttyp0 last\ntty22 filler9999\ntty23 ps2 x\ntty24 serial\n";

// Mode blocks of every line the scan tells apart; a second run of the
// header lines later in the file describes some of the modes again.
std::string adapter_file(int modes) {
    std::string text = "# an adapter of many modes\nVENDOR acme \"Acme Graphics\"\nMODEL vga \"VGA family\"\n"
                       "CLASS c \"Colour\"\n";
    for (int i = 0; i < modes; ++i) {
        const std::string n = std::to_string(i);
        text += "MODE m" + n + " \"mode " + n + "\"\nDATA\n{\n  XDRIVER = vga;\n  VISUAL = PseudoColor;\n  DEPTH = " +
                std::to_string(8 << (i % 3)) + " ;\n  PIXWIDTH = \"" + std::to_string(640 + i) +
                "\";\n  PIXHEIGHT = 480;\n";
        if (i % 997 == 5) text += "  CLASS c \"Colour, restarted\"\n  MODE m" + n + " inner\n  DATA\n  {\n";
        if (i % 1009 == 7) text += "  MODE other \"elsewhere\"\n  DEPTH = 1\n";
        text += "  FREQUENCY = \"60\"\n}\n";
    }
    text += "VENDOR ACME \"Acme again\"\nMODEL VGA \"VGA again\"\nCLASS C \"Colour again\"\n"
            "MODE m5 \"mode 5 again\"\nDATA\n{\nDEPTH = 16\n}\n"
            "MODE M7 \"mode 7 again\"\nDATA\n{\nVISUAL = \"TrueColor\"\n}\n"
            "VENDOR acme\nMODEL vga \"not reached\"\nCLASS c x\nMODE m1 y\nDATA\n{\nDEPTH = 99\n}\n";
    return text;
}

std::string pixcards(int modes) {
    const std::string middle = std::to_string(modes / 2), last = std::to_string(modes - 1);
    return "console:acme.vga.c.m0\n/dev/tty01:acme.vga.c.m0\ntty02:acme.vga.c.m1\ntty03:acme.vga.C.M7\n"
           "tty04:acme.vga.c.m5\ntty05:acme.vga.c.m" +
           middle + "\ntty06:acme.vga.c.m" + last +
           "\ntty07:acme.vga.c.nomode\ntty08:gone.x.c.m0\ntty09:acme.vga.c.m5\ntty10:acme.vga.c.m" + middle +
           "\ntty11:acme.vga.mono.m0\ntty12:acme.vga.c.m1002\ntty13:acme.vga.c.m1016\ntty14:acme.svga.c.hi\n"
           "tty15:acme.svga.c.hi\ntty16:acme.vga.c.other\ntty17:gone.x.c.m0\ntty18:acme.vga.c.m0\n";
}

void write_adapter_files(const MachineImage &image, int modes) {
    write_pixcards(image, pixcards(modes));
    write_adapter(image, "acme", "vga", adapter_file(modes));
    write_adapter(image, "acme", "svga",
                  "VENDOR acme Acme\nMODEL svga Super\nCLASS c Colour\nMODE hi \"1024x768\"\nDATA\n{\nDEPTH = 24\n}\n");
}

}  // namespace

TEST(ConsoleLargeFiles, MouseDescriptionLists) {
    const struct {
        const char *name;
        int filler_lines;
    } sizes[] = {{"mouse_small", 8000}, {"mouse_large", 16000}};
    for (const auto &size : sizes) {
        MachineImage image;
        stamp_console(image);
        write_mouse_ttys(image, mouse_ttys);
        write_mouse_devices(image, mouse_devices(size.filler_lines));
        expect_golden_runs(image, size.name);
    }
}

TEST(ConsoleLargeFiles, AdapterFilesOfManyModes) {
    const struct {
        const char *name;
        int modes;
    } sizes[] = {{"adapter_small", 10000}, {"adapter_large", 30000}};
    for (const auto &size : sizes) {
        MachineImage image;
        stamp_console(image);
        write_adapter_files(image, size.modes);
        expect_golden_runs(image, size.name);
    }
}
