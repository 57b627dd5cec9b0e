// SPDX-License-Identifier: GPL-2.0-or-later
// Hostile input of every kind the program reads: truncated structures,
// counts and lengths that point past the data, lines of 100 KB, no final
// newline, NUL bytes, bytes above 127, empty files and directories where
// files belong. Each case runs one report on an image and compares the
// exact output, diagnostics and status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/firmware.h"
#include "support/image.h"
#include "support/kernel_image.h"
#include "support/pnp.h"

using namespace tavotest;

namespace {

// Feeds damaged files, devices and memory to the program and requires exact results rather than
// mere survival. Most of the work is a table: a Case holds a setup function for the image, the
// arguments and the expected texts. run_case builds the image, runs the program and returns the
// expected output, and one parameterized test compares the two. Separate tests cover a
// machine.json that is refused, an overlong host name and a huge node size, since these need their
// own image or limits. The host and epoch constants go both into the image and into the expected
// header, so the two must stay in step.
constexpr char host[] = "badbox";
constexpr long long epoch = 946684800;  // Sat Jan  1 00:00:00 2000

// The table fills this by position, so the order of the fields matters. A case that needs another
// program must also spell out err and status, as the hasit cases do. The setup gets an image that
// is already stamped and saved.
struct Case {
    const char *name;
    std::function<void(MachineImage &)> setup;
    std::vector<std::string> args;
    const char *title;              // the report's header name; null: no report runs
    std::string body;               // what follows the header
    std::string err = "";
    int status = 0;
    const char *program = "kip";
};

// Sets two keys and leaves the rest of machine alone, then saves. A setup that changes machine
// must call it again afterwards, or the change never reaches the file.
void stamp(MachineImage &image) {
    image.machine["hostname"] = host;
    image.machine["time"] = epoch;
    image.save();
}

// A driver with one node of this ID whose resource data is only an end tag.
void one_node(MachineImage &image, const char *id) {
    // The explicit array calls matter: a braced list with a single element can be taken by the
    // JSON library as the element itself instead of an array of one.
    image.machine["pnp"] = {{"type", 1}, {"nodes", nlohmann::json::array({{{"id", id}, {"tags", nlohmann::json::array({"79 00"})}}})}};
    stamp(image);
}

// Expected ISA report for the machine of one_node. The inner NodeSize of 2 is the two bytes of the
// end tag, while the outer 0 is the size the driver states. Only vendor and product depend on
// eisa.cfg, so the database cases vary nothing else.
std::string node_block(const std::string &vendor, const std::string &product) {
    return "    PnP Type:    BIOS\n    Nodes:       1\n    NodeSize:    0\n\n    Node:        1\n\n"
           "\tCfg file:         !PNP0501.CFG\n"
           "\tVendor:           " + vendor + "\n"
           "\tProduct:          " + product + "\n"
           "        Serial:           None\n\tUnit:             0\n\tNodeSize:         2\n"
           "\tResources:        1\n\tDevices:          0\n\n\tResource:   0     End tag\n";
}

// A literal with its NUL bytes, without the terminating one.
template <size_t N>
std::string raw(const char (&text)[N]) {
    // N counts the terminating NUL as well. Building the string from the pointer alone would stop
    // at the first NUL inside the text.
    return std::string(text, N - 1);
}

void write(MachineImage &image, const std::string &path, const std::string &text) { image.write_file(path, text); }

// 102400 bytes without a newline, so callers add their own where they want one. Text files are
// read in pieces of 255 characters, and a prefix uses up part of the first: after "tty00 " 249 of
// these remain visible in the mouse case.
const std::string kb100(100 * 1024, 'x');

// Used twice by the MP case, once to fill memory and once to take the expected checksum from byte
// 10, so the two cannot drift apart.
Bytes floating_at(uint32_t table) {
    firmware::Floating f;
    f.config_addr = table;
    return firmware::mp_floating(f);
}

std::string hex2(unsigned v) {
    char b[8];
    // The mask keeps the result at two digits even if a signed byte was widened to a negative
    // value.
    snprintf(b, sizeof b, "%02x", v & 0xff);
    return b;
}

// Returns the expected output and hands the actual result back through r. A null title leaves the
// header out, for programs that print no report.
std::string run_case(const Case &c, RunResult &r) {
    MachineImage image;
    // Comes before the setup, so that a case can add to the machine, or replace parts of it, and
    // stamp again.
    stamp(image);
    c.setup(image);
    // The default library path starts with the current directory, so an empty one keeps files
    // lying where the tests were started out of the result.
    TempDir cwd;
    Invocation inv{.program = c.program, .args = c.args, .image = &image, .cwd = cwd.path()};
    r = run(inv);
    return (c.title ? header(c.title, host, epoch) : "") + c.body;
}

// Built on the first call and kept for the whole run, so references to its entries stay valid. The
// number of tests and their names are taken from the same table, so a new entry needs no other
// change.
const std::vector<Case> &cases() {
    static const std::vector<Case> table = {
        // eisa.cfg, seen through the names of the ISA report.
        {"EisaCfgLongLineIsReadInPieces",
         [](MachineImage &i) {
             one_node(i, "PNP0501");
             // "PNP " takes 4 of the 255 characters of the first piece and leaves 251 for the
             // vendor name. The other pieces start with x and so belong to a different vendor, the
             // one that +0501 is filed under.
             write(i, "usr/lib/tavo/eisa.cfg", "PNP " + kb100 + "\n+0501 Serial port\n");
         },
         {"isa"}, "ISA Plug-and-Play",
         // The name is the rest of the first 255-character piece; the product
         // line belongs to the last piece, a vendor of its own.
         node_block(std::string(251, 'x'), "0x050")},
        {"EisaCfgNulEndsTheTextOfALine",
         [](MachineImage &i) {
             one_node(i, "PNP0501");
             // A NUL ends the text, but the rest of the physical line is still consumed, so the
             // product line after it is found as usual.
             write(i, "usr/lib/tavo/eisa.cfg", raw("PNP Generic\0junk\n+0501 Serial\0port\n"));
         },
         {"isa"}, "ISA Plug-and-Play", node_block("Generic", "Serial")},
        {"EisaCfgBytesAbove127AreNeitherBlankNorHex",
         [](MachineImage &i) {
             one_node(i, "PNP0501");
             // The literal is split after \xb5 because a hex escape takes in all hex digits that
             // follow, and 501 would become part of it. None of the three odd lines is recognized:
             // 0xA0 does not separate words and 0xB5 is no digit. So the vendor comes from the
             // plain line and the product falls back to its number.
             write(i, "usr/lib/tavo/eisa.cfg", "PNP\xa0Plug\nPNP Generic\n+\xb5" "501 Serial\n+0501\xa0Serial\n");
         },
         {"isa"}, "ISA Plug-and-Play", node_block("Generic", "0x050")},
        {"EisaCfgWithoutFinalNewline",
         [](MachineImage &i) {
             one_node(i, "PNP0501");
             // The last line counts in full although no newline ends it.
             write(i, "usr/lib/tavo/eisa.cfg", "PNP Generic\n+0501 Serial port");
         },
         {"isa"}, "ISA Plug-and-Play", node_block("Generic", "Serial port")},
        {"EisaCfgThatIsADirectoryIsAnEmptyDatabase",
         [](MachineImage &i) {
             one_node(i, "PNP0501");
             // Opening a directory must not break the report. Without names the vendor is shown as
             // the letters of the ID and the product as a number, here 0x050.
             i.make_dir("usr/lib/tavo/eisa.cfg");
         },
         {"isa"}, "ISA Plug-and-Play", node_block("PNP", "0x050")},
        {"EisaCfgEmpty",
         [](MachineImage &i) {
             one_node(i, "PNP0501");
             write(i, "usr/lib/tavo/eisa.cfg", "");
         },
         {"isa"}, "ISA Plug-and-Play", node_block("PNP", "0x050")},

        // Resource data whose lengths point past what the driver returned.
        {"LargeTagLengthPastTheData",
         [](MachineImage &i) {
             // The tag states a length of 0xffff, 65535 bytes, but two follow its three-byte head.
             // The report's NodeSize of 7 counts what is really there, 5 bytes plus 2 for the end
             // tag, and the end tag is still found.
             i.machine["pnp"] = {{"type", 1}, {"nodes", nlohmann::json::array({{{"id", "PNP0501"}, {"tags", {"85 ff ff 7f 01", "79 00"}}}})}};
             stamp(i);
         },
         {"isa"}, "ISA Plug-and-Play",
         "    PnP Type:    BIOS\n    Nodes:       1\n    NodeSize:    0\n\n    Node:        1\n\n"
         "\tCfg file:         !PNP0501.CFG\n\tVendor:           PNP\n\tProduct:          0x050\n"
         "        Serial:           None\n\tUnit:             0\n\tNodeSize:         7\n"
         "\tResources:        2\n\tDevices:          0\n"
         "\n\tResource:   0     32-bit Memory range\n"
         "\tExpansion ROM:    Yes\n\tShadowable:       Yes\n\tControl:          32-bit memory\n"
         "\tSupport:          decode supports high address\n\tCache:            read cacheable, write-through\n"
         "\tWrite:            writeable\n"
         // The fields past the five bytes returned read as zero.
         "\tMinimum base:     0x00000001\n\tMaximum base:     0x00000000\n\tBase allignment   0x00000000\n"
         "\tLength:           0\n"
         "\n\tResource:   1     End tag\n"},
        {"TagCutToASmallNodeBuffer",
         [](MachineImage &i) {
             // Node size 5: a buffer of 10 bytes, so the 32-bit fixed memory
             // range arrives without the upper half of its length.
             i.machine["pnp"] = {{"type", 1},
                                 {"node_size", 5},
                                 {"nodes",
                                  {{{"id", "PNP0501"},
                                    {"tags", {"86 09 00 03 00 00 c0 fe 00 00 10 00", "79 00"}}}}}};
             // The tag has 12 bytes, of which 10 fit. The lost upper half of the length turns
             // 0x00100000 into 0, so the end address, base plus length minus 1, falls just below
             // the base: 0xfec00000 - 0xfebfffff. NodeSize still counts 12 plus 2, which is 14.
             stamp(i);
         },
         {"isa"}, "ISA Plug-and-Play",
         "    PnP Type:    BIOS\n    Nodes:       1\n    NodeSize:    5\n\n    Node:        1\n\n"
         "\tCfg file:         !PNP0501.CFG\n\tVendor:           PNP\n\tProduct:          0x050\n"
         "        Serial:           None\n\tUnit:             0\n\tNodeSize:         14\n"
         "\tResources:        2\n\tDevices:          0\n"
         "\n\tResource:   0     32-bit Fixed Memory\n"
         "\tExpansion ROM:    No\n\tShadowable:       No\n\tControl:          8-bit memory\n"
         "\tSupport:          decode supports range length\n\tCache:            read cacheable, write-through\n"
         "\tWrite:            writeable\n"
         "\tAddress:          0xfec00000 - 0xfebfffff\n"
         "\n\tResource:   1     End tag\n"},

        // The graphics description database.
        {"PixcardsLongLineThenAnAssignment",
         [](MachineImage &i) { write(i, "usr/lib/pixdex/pixcards", kb100 + "\nconsole:v.m.c.mode\n"); },
         {"con"}, "console", "    Graphics card configuration\n\tconsole\n\t    Info:      v m c mode\n\n"},
        {"PixcardsNulCutsTheLine",
         [](MachineImage &i) { write(i, "usr/lib/pixdex/pixcards", raw("console:v.m\0.c.mode\n")); },
         {"con"}, "console", ""},
        {"PixcardsDirectory",
         [](MachineImage &i) { i.make_dir("usr/lib/pixdex/pixcards"); },
         {"con"}, "console", ""},
        {"AdapterFileThatIsADirectory",
         [](MachineImage &i) {
             write(i, "usr/lib/pixdex/pixcards", "console:v.m.c.mode");
             // The adapter file cannot supply descriptions, so the report falls back to the bare
             // words of the assignment.
             i.make_dir("usr/lib/pixdex/v/m.pxd");
         },
         {"con"}, "console", "    Graphics card configuration\n\tconsole\n\t    Info:      v m c mode\n\n"},
        {"AdapterDescriptionsLongerThanTheirBuffers",
         [](MachineImage &i) {
             write(i, "usr/lib/pixdex/pixcards", "console:v.m.c.mode\n");
             // Vendor and model are 300 and 200 characters long and both are cut to 127. The lines
             // after them must still be read correctly, which the class, mode and depth in the
             // output show.
             write(i, "usr/lib/pixdex/v/m.pxd",
                   "VENDOR v \"" + std::string(300, 'V') + "\"\nMODEL m " + std::string(200, 'M') +
                       "\nCLASS c C\nMODE mode Mode\nDATA\n{\nDEPTH = 8\n}\n");
         },
         {"con"}, "console",
         "    Graphics card configuration\n\tconsole\n"
         "\t    Vendor:    " + std::string(127, 'V') + "\n"
         "\t    Model:     " + std::string(127, 'M') + "\n"
         "\t    Class:     C\n\t    Mode:      Mode\n\t    Depth:     8\n\n"},
        {"MonitorFileWithBytesAbove127AndNoNewline",
         [](MachineImage &i) {
             write(i, "usr/lib/pixdex/pixscreens", "console.0:mv.mm");
             // Bytes above 127 pass through to the output unchanged, and 0xA0 is kept as part of
             // the width instead of being skipped as a blank. The literal is split so that 320
             // does not join the hex escape.
             write(i, "usr/lib/pixdex/scrdex/mv/mm.mon", "DESCRIPTION = \"\xc9\xe9\xff\"\nWIDTH=\xa0" "320");
         },
         {"con"}, "console",
         "    Graphics display configuration\n\tDescription:   \xc9\xe9\xff\n\tWidth:         \xa0" "320\n\n"},

        // The input-event files.
        {"MouseAssignmentLongLine",
         [](MachineImage &i) { write(i, "usr/lib/event/ttys", "tty00 " + kb100); },
         {"con"}, "console",
         "    Mouse configuration\n\n\ttty00\n\t    Unknown mouse type: " + std::string(249, 'x') + "\n\n"},
        {"MouseDescriptionOf100KBInContinuedLines",
         [](MachineImage &i) {
             write(i, "usr/lib/event/ttys", "tty00 ps2\n");
             // The quote opened here is closed after the loop, so the description runs across all
             // the continued lines.
             std::string line = "ps2 /dev/kdmouse x mdev NAME=\"";
             // Short physical lines, so that each arrives whole and the
             // logical line grows to 100 KB.
             for (int k = 0; k < 1024; ++k) line += std::string(100, 'n') + "\\\n";
             // 1024 lines of 100 characters give a description of 102400, all of which must
             // appear; the backslashes and newlines that join the lines must not.
             write(i, "usr/lib/event/devices", line + "\"");
         },
         {"con"}, "console",
         "    Mouse configuration\n\n\ttty00\n\t    Driver:      mdev\n\t    Description: " +
             std::string(100 * 1024, 'n') + "\n\t    Port:        /dev/kdmouse\n\n"},
        {"MouseDescriptionWithNul",
         [](MachineImage &i) {
             write(i, "usr/lib/event/ttys", "tty00 ps2\n");
             // The text ends inside the port name, so the driver word mdev is lost as well. The
             // report then shows the mouse type ps2 as the driver.
             write(i, "usr/lib/event/devices", raw("ps2 /dev/k\0dmouse x mdev\n"));
         },
         {"con"}, "console",
         "    Mouse configuration\n\n\ttty00\n\t    Driver:      ps2\n\t    Port:        /dev/k\n\n"},
        {"MouseFilesThatAreDirectories",
         [](MachineImage &i) {
             // With neither file readable the mouse section is left out entirely and the console
             // header stands alone.
             i.make_dir("usr/lib/event/ttys");
             i.make_dir("usr/lib/event/devices");
         },
         {"con"}, "console", ""},

        // The sound status text.
        {"SoundLongItemIsSeveralItems",
         [](MachineImage &i) { write(i, "dev/sndstat", "D\n\nList:\n" + std::string(600, 'x') + "\n"); },
         {"con"}, "console",
         "    Sound configuration\n\n\tD\n\n\tList:\n\t    " + std::string(255, 'x') + "\n\t    " +
             std::string(255, 'x') + "\n\t    " + std::string(90, 'x') + "\n\n"},
        {"SoundNulAndBytesAbove127",
         [](MachineImage &i) {
             // Text after the colon and text in parentheses become two items. The NUL cuts the
             // second heading before its colon, so it appears as plain Drv, and the parenthesized
             // entry that follows adds no item.
             write(i, "dev/sndstat", raw("\xff\xfe:\xc0(\xc1)\n\nDrv\0hidden:\n(x at 0x0 irq 0 drq 0)"));
         },
         {"con"}, "console",
         "    Sound configuration\n\n\t\xff\xfe:\n\t    \xc0\n\t    \xc1\n\n\tDrv\n\n"},
        {"SoundEmptyAndDirectory",
         [](MachineImage &i) { i.make_dir("dev/sndstat"); },
         {"con"}, "console", ""},

        // The kernel image, asked whether the kernel is a multiprocessor one.
        {"KernelImageWellFormed",
         [](MachineImage &i) { write_kernel_image(i / "unix", {{"mpswp", 0x3000}}); },
         {"-X", "mp"}, nullptr, "", "\nDEBUG: get_kaddr(mpswp) 0x00003000\n", 0, "hasit"},
        {"KernelImageTruncated",
         [](MachineImage &i) {
             write_kernel_image(i / "unix", {{"mpswp", 0x3000}});
             // The image is valid until it is cut here, and the case before this one finds the
             // same symbol, so the failure comes from the missing bytes alone.
             std::filesystem::resize_file(i / "unix", 100);
         },
         {"-X", "mp"}, nullptr, "", "\nDEBUG: get_kaddr(mpswp) fail\n", 19, "hasit"},
        {"KernelImageEmpty", [](MachineImage &i) { write(i, "unix", ""); },
         {"-X", "mp"}, nullptr, "", "\nDEBUG: get_kaddr(mpswp) fail\n", 19, "hasit"},
        {"KernelImageThatIsADirectory", [](MachineImage &i) { i.make_dir("unix"); },
         {"-X", "mp"}, nullptr, "", "\nDEBUG: get_kaddr(mpswp) fail\n", 19, "hasit"},
        {"KernelImageOfTextWithHighBytes", [](MachineImage &i) { write(i, "unix", "\x7f" "ELF\xff\xfe\x00\x01mpswp"); },
         {"-X", "mp"}, nullptr, "", "\nDEBUG: get_kaddr(mpswp) fail\n", 19, "hasit"},

        // Physical memory.
        {"MpTablePastTheEndOfMemory",
         [](MachineImage &i) {
             i.set_mem_size(0x100000);
             // The table address lies 0x100 bytes before the end of memory, so a read of 4096
             // bytes from 0xFFF00 would run to 0x100F00. The floating structure itself is far
             // enough from the end to be read whole.
             i.write_mem(0xF0000, floating_at(0xFFF00));
             i.write_mem(0xFFF00, firmware::MpTable().bus(0, "ISA").build());
         },
         {"mp"}, "MP",
         // The 4096 bytes of the table cannot all be read: the floating
         // structure stands alone.
         "    There is one CPU on this system.\n\n"
         "    Intel MPS hardware found:\n\n\tFloating Structure\n"
         "\t    signature:      \"_MP_\"\n\t    config_addr:    0x000fff00\n\t    length:         1\n"
         "\t    spec_rev:       4     supported\n\t    checksum:       0x" +
             hex2(floating_at(0xFFF00)[10]) +
             "\n\t    feature1:       0x00  Configuration structure present\n"
             "\t    feature2:       0x00  Virtual Wire Mode\n\t\t\t\t  Shared Processor Clock Source\n"
             "\t    feature3:       0x00\n\t    feature4:       0x00\n\t    feature5:       0x00\n\n"},
        {"RomLongerThanMemory",
         [](MachineImage &i) {
             // Memory ends 4 KB into the ROM, while its header claims 0x40 blocks of 512 bytes,
             // that is 32 KB. The address range and size in the report follow the claim.
             i.set_mem_size(0xC1000);
             i.write_mem(0xC0000, firmware::option_rom(size_t{0x1000}, 0x40));
         },
         {"rom"}, "ROM",
         "\n    Adapter BIOS ROM\n\tAddress:        0xc0000 - 0xc7fff\n\tSize:           32Kb\n"
         "\tCheckSum:       0x00  (As expected)\n"
         "\n    System BIOS ROM\n\tAddress:        0xe0000 - 0xfffff\n\tSize:           128Kb\n"
         "\tBIOS Date:      \n\tBIOS Category:  IBM other\n"},
        {"PnpBiosStructureCutByTheEndOfMemory",
         [](MachineImage &i) {
             i.machine["pnp"] = {{"type", 1}, {"node_size", 0}, {"node_count", 0}};
             stamp(i);
             i.set_mem_size(0x100000);
             // The sixth byte gives a length of 0x21, 33 bytes. Reading 33 bytes from 0xFFFE0 ends
             // one byte past the memory, and from 0xFFFF0 just 16 remain, hence two error lines;
             // from 0xFFFD0 the read still fits.
             i.write_mem(0xFFFF0, std::string_view("$PnP\x10\x21"));
         },
         {"-v", "isa"}, "ISA Plug-and-Play",
         // The last two 16-byte steps cannot give 33 bytes: each says so,
         // and the structure that begins in the last is not taken.
         "    PnP Type:    BIOS\n    Nodes:       0\n    NodeSize:    0\n"
         "read_mem: Input/output error\nread_mem: Input/output error\n"
         "    No ISA Plug-and-Play devices found\n"},
        {"EisaSignatureCutByTheEndOfMemory",
         [](MachineImage &i) { i.write_mem(0xFFFD9, std::string_view("EI")); },
         {"-X", "eisa"}, "EISA", "    No EISA bus found!\n", "\nDEBUG: EISA signature read fail\n"},
        {"EmptyPhysicalMemory",
         [](MachineImage &i) { i.set_mem_size(0); },
         {"rom"}, "ROM",
         "\n    System BIOS ROM\n\tAddress:        0xe0000 - 0xfffff\n\tSize:           128Kb\n"
         "\tBIOS Date:      \n\tBIOS Category:  IBM other\n"},
    };
    return table;
}

// The parameter is an index into cases(), not the case itself, so the table is not copied into the
// test framework.
class HardeningBadInput : public ::testing::TestWithParam<size_t> {};

TEST_P(HardeningBadInput, ExactOutput) {
    const Case &c = cases()[GetParam()];
    RunResult r;
    // Must come before the checks, since this call also fills r.
    std::string expected = run_case(c, r);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

// The name function gives the tests readable names. GoogleTest requires these to be unique and
// made of letters, digits and underscores, which binds the name field of a new case.
INSTANTIATE_TEST_SUITE_P(Hardening, HardeningBadInput, ::testing::Range<size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &p) { return cases()[p.param].name; });

// machine.json that cannot stand for a machine ends the run before any
// report with one line naming the file, and status 22; one that merely
// holds odd text is taken as it is.
TEST(HardeningBadMachineJson, RefusedWithOneLine) {
    // The NUL entry goes through raw so that the byte reaches the file. The bytes 0xFF and 0xFE
    // are not valid UTF-8, which JSON text has to be.
    const std::vector<std::pair<const char *, std::string>> refused = {
        {"number beyond range", "{\"time\": 1e999}"},
        {"truncated", "{\"cpus\": [{\"cpuid\": {\"0\": [1, 2"},
        {"NUL byte", raw("{\"hostname\": \"a\0b\"}")},
        {"bytes above 127", "{\"hostname\": \"\xff\xfe\"}"},
        {"empty", ""},
    };
    for (const auto &[what, text] : refused) {
        MachineImage image;
        // Writes the text as it stands; save() goes through the JSON value, which could not hold a
        // broken document.
        image.save_raw(text);
        RunResult r = run({.program = "kip", .args = {"ram"}, .image = &image});
        EXPECT_EQ(r.status, 22) << what;
        EXPECT_EQ(r.out, "") << what;
        // Just the part up to the file name is fixed. What follows is the reason, and its wording
        // is left open.
        std::string prefix = "TAVOROOT " + image.path() + "/machine.json: ";
        EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << what << ": " << r.err;
        // The reason must not be empty, and the first newline must be the last character, which
        // makes it exactly one line.
        EXPECT_TRUE(r.err.size() > prefix.size() && r.err.find('\n') == r.err.size() - 1) << what << ": " << r.err;
    }
    MachineImage image;
    image.make_dir("machine.json");
    RunResult r = run({.program = "kip", .args = {"ram"}, .image = &image});
    EXPECT_EQ(r.status, 22);
    EXPECT_EQ(r.out, "");
    // For a directory the text is not compared, just that it is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// The name is taken from a valid machine.json, so the run goes on; the cut happens where the
// header is printed.
TEST(HardeningBadMachineJson, HostNameOf100KBIsCutTo250Bytes) {
    MachineImage image;
    image.machine = {{"hostname", kb100}, {"time", epoch}};
    image.save();
    RunResult r = run({.program = "kip", .args = {"eisa"}, .image = &image});
    // The header shows at most 250 bytes of the host name.
    EXPECT_EQ(r.out, header("EISA", std::string(kb100).substr(0, 250), epoch) + "    No EISA bus found!\n");
    // The image has no physical memory, so the EISA report adds this line; it has nothing to do
    // with the host name.
    EXPECT_EQ(r.err, "ERROR: Unable to open memory: No such file or directory\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace

namespace {

// A driver's node size of nearly 4 GiB once sized the report's tag buffer,
// which is cleared before every tag: gigabytes of memory and seconds per
// tag. No tag is longer than 65538 bytes, so neither is the buffer.
TEST(HardeningBadPnp, HugeNodeSizeNeedsNoHugeBuffer) {
    // Skipped because the address space limit set below would stop an instrumented program before
    // it could be tested.
    if (built_with_address_sanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs an unlimited address space";
    MachineImage image;
    image.machine = {{"hostname", host},
                     {"time", epoch},
                     {"pnp", {{"type", 1}, {"node_size", 0xFFFFFFFAu}, {"nodes", nlohmann::json::array({{{"id", "PNP0501"}, {"tags", nlohmann::json::array({"79 00"})}}})}}}};
    image.save();
    TempDir cwd;
    // The limit is 256 MiB. A buffer sized from the stated node size could not be allocated under
    // it, so a return of that behaviour fails the test instead of just slowing it down.
    RunResult r = run({.program = "kip", .args = {"isa"}, .image = &image, .cwd = cwd.path(),
                       .address_space_limit = uint64_t{256} << 20});
    std::string block = node_block("PNP", "0x050");
    // Changes the driver's node size in the expected text; 0xFFFFFFFA is 4294967290. The search
    // text is 14 characters long, and its four blanks and 0 do not match the node's own NodeSize
    // line, which is padded wider.
    block.replace(block.find("NodeSize:    0"), 14, "NodeSize:    4294967290");
    EXPECT_EQ(r.out, header("ISA Plug-and-Play", host, epoch) + block);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
