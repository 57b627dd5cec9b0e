// SPDX-License-Identifier: GPL-2.0-or-later
// Writing machine images: machine.json text parses back into the model it
// was written from; command output survives as bytes; kernel images hold
// the symbols written into them.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/image/model.h"
#include "platform/image/writer.h"
#include "platform/kernel_image.h"
#include "platform/pnp.h"
#include "support/image.h"

using platform::MachineModel;
using platform::parse_machine;

namespace {

// Nearly every member gets a boundary or awkward value here, since both the round trip and the
// readable-text test start from this model. A value changed here must also be changed in the
// fragments TextIsReadable looks for.
MachineModel full_model() {
    MachineModel m;
    m.hostname_given = true;
    m.hostname = "pc\xc3\xa9\"42";  // UTF-8 and a quote
    m.time = -5;
    m.num_cpu = 3;
    m.rdtsc_forbidden = true;
    m.memory.pagesize = 4096;
    m.memory.general = 7;
    m.memory.notes = {"Cannot read /sys/firmware/memmap/3/type: Is a directory"};
    // Two processors are listed while num_cpu says 3, and the second keeps its defaults. The
    // written text must keep the count and the list apart for the parsed model to compare equal.
    m.cpus.assign(2, {});
    // Register values are written with eight hex digits, so the 0 in the second leaf appears as
    // "0x00000000".
    m.cpus[0].cpuid = {{0, {0x16, 0x756e6547, 0x6c65746e, 0x49656e69}}, {0x80000008, {0xffffffff, 0, 1, 2}}};
    m.cpus[0].tsc_hz = 2596147777;
    m.cpus[0].lapic = std::map<uint32_t, uint32_t>{{0x20, 0x01000000}, {0xff0, 0xffffffff}};
    platform::PnpModel bus;
    bus.type = 2;
    bus.node_size = 0xffffffff;
    bus.node_count = 9;  // more than the nodes listed
    bus.failing = {pnp::PNP_READ_REGS, pnp::PNP_BUS_PRESENT};
    platform::PnpNodeModel serial_port;
    // The first two bytes pack three letters of five bits each: 0x41d0 splits into 16, 14 and 16,
    // which are P, N and P. The last two bytes are the hex digits 0501, so the text shows
    // "PNP0501".
    serial_port.id = {0x41, 0xd0, 0x05, 0x01};
    serial_port.unit = -1;
    serial_port.size = 12345;
    serial_port.resources = 0;
    serial_port.devices = 255;
    // The empty tag in the middle must survive as "" in the text. If the writer dropped it, the
    // tags after it would move up by one and the models would differ.
    serial_port.tags = {{0x15, 0x41, 0xd0, 0x05, 0x01, 0x00}, {}, {0x79, 0x00}};
    std::array<uint8_t, 256> regs{};
    regs[0x40] = 1;
    regs[0xff] = 0x80;
    // Only registers other than zero are written, here 0x40 and 0xff, so parsing has to fill the
    // other 254 with zero. The missing second set becomes null, which keeps it distinct from a set
    // that is all zero.
    serial_port.registers = {regs, std::nullopt};
    // There are three states to keep apart: false, unknown (written as null) and true.
    serial_port.active = {false, std::nullopt, true};
    platform::PnpNodeModel no_text_id;
    // As no letters can be formed, the text falls back to the four byte values as decimal numbers,
    // [128, 0, 18, 52].
    no_text_id.id = {0x80, 0x00, 0x12, 0x34};  // bit 7 set: no letters stand for it
    no_text_id.serial = 0;
    bus.nodes = {serial_port, no_text_id};
    m.pnp = bus;
    m.pnp_notes = {"00:00: irq 26 left out of the resource data: interrupts above 15 do not fit", "\u00e9"};
    m.commands["psrinfo"] = {.started = false};
    // The explicit length of 6 keeps the bytes after the embedded NUL; without it the string would
    // end after "a". The bytes 0x80 and 0xff are not valid UTF-8 and must still come back
    // unchanged.
    m.commands["psrinfo -v"] = {std::string("a\0b\x80\xff\n", 6), "warn\tnow\n", 3};
    m.commands[std::string("echo \xe9", 6)] = {};
    // EACCES is written by name. 4000 has no name, so it is written as a plain number.
    m.open_errors = {{"/dev/mem", EACCES}, {"/usr/lib/event/ttys", 4000}};
    m.file_notes = {{"/usr/lib/pixdex/pixcards", {"card0-Virtual-1: EDID base block does not add up"}}};
    return m;
}

TEST(ImageWriter, WrittenTextParsesIntoTheSameModel) {
    MachineModel unnamed;  // no host name given, no pnp object
    unnamed.hostname_given = false;
    MachineModel failing_name = full_model();
    // hostname_given stays true, so this differs from the unnamed model, where the host name is
    // not given at all. The text has to express both states.
    failing_name.hostname.reset();  // given as null
    for (const MachineModel &m : {full_model(), unnamed, failing_name}) {
        std::string text = platform::machine_json_text(m);
        std::string error;
        std::optional<MachineModel> parsed = parse_machine(text, error);
        // This has to be an assertion that stops the test, because the next line dereferences the
        // result.
        ASSERT_TRUE(parsed) << error << "\n" << text;
        EXPECT_TRUE(*parsed == m) << text;
    }
}

TEST(ImageWriter, TextIsReadable) {
    std::string text = platform::machine_json_text(full_model());
    // Each piece is searched for on its own, so the order of members is free except within a
    // piece. Pieces that contain line breaks and spaces also fix the layout around them.
    for (const char *piece : {
             "\"hostname\": \"pc\\u00e9\\\"42\",\n",
             "\"0x80000008\": [\"0xffffffff\", \"0x00000000\", \"0x00000001\", \"0x00000002\"]",
             "\"lapic\": {\n        \"0x20\": \"0x01000000\",\n",
             "\"id\": \"PNP0501\"",
             "\"id\": [128, 0, 18, 52]",
             "\"tags\": [\n          \"15 41 d0 05 01 00\",\n          \"\",\n",
             "{\"0x40\": \"0x01\", \"0xff\": \"0x80\"},\n          null\n",
             "\"active\": [false, null, true]",
             "\"fail\": [\"PNP_READ_REGS\", \"PNP_BUS_PRESENT\"]",
             "\"/dev/mem\": \"EACCES\"",
             "\"/usr/lib/event/ttys\": 4000",
             R"("psrinfo -v": {"stdout": "a\u0000b\u0080\u00ff\n", "stderr": "warn\tnow\n", "status": 3})",
             "\"echo \\u00e9\": {\"stdout\": \"\", \"stderr\": \"\", \"status\": 0}",
             R"("psrinfo": {"started": false})",
             "\"file_notes\": {\n    \"/usr/lib/pixdex/pixcards\": [\"card0-Virtual-1: EDID base block does not add up\"]\n  }",
             R"("notes": ["Cannot read /sys/firmware/memmap/3/type: Is a directory"]})",
             R"("notes": ["00:00: irq 26 left out of the resource data: interrupts above 15 do not fit", "\u00e9"])",
         })
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
}

// Each byte maps to the character with the same number, U+0000 to U+00FF. Bytes from 0x80 up
// therefore take two bytes of UTF-8: 0xff becomes U+00FF, which is c3 bf.
TEST(ImageWriter, BytesAsCharacters) {
    struct Case {
        std::string bytes;
        std::string text;  // UTF-8
    };
    const Case cases[] = {
        {"", ""},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\x7f", "\x7f"},
        {"\x80", "\xc2\x80"},
        {"\xc3\xa9", "\xc3\x83\xc2\xa9"},  // UTF-8 text is bytes like any other
        {"\xff", "\xc3\xbf"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(platform::text_from_bytes(c.bytes), c.text);
        EXPECT_EQ(platform::bytes_from_text(c.text), c.bytes);
    }
    // These are U+0100, the first character with no byte of its own, then U+20AC, and a character
    // outside the 16-bit range after a plain "x". One such character makes the whole conversion
    // fail, whatever precedes it.
    for (const char *beyond : {"\xc4\x80", "\xe2\x82\xac", "x\xf0\x9f\x98\x80"})
        EXPECT_FALSE(platform::bytes_from_text(beyond)) << beyond;
}

TEST(ImageWriter, NewMembersAreValidated) {
    struct Case {
        const char *json;
        const char *error;
    };
    // Every case fixes the whole message, including the path to the faulty value: object keys in
    // brackets and quotes, array positions in brackets, fixed members after a dot. The status
    // values -1 and 256 lie just outside what one byte can hold.
    const Case cases[] = {
        {R"({"commands": []})", "commands: expected an object"},
        {R"({"commands": {"uname": "Linux"}})", "commands[\"uname\"]: expected an object"},
        {R"({"commands": {"uname": {"exit": 0}}})", "commands[\"uname\"]: unknown key \"exit\""},
        {R"({"commands": {"uname": {"stdout": 5}}})", "commands[\"uname\"].stdout: expected a string"},
        {R"({"commands": {"uname": {"stderr": "\u0100"}}})",
         "commands[\"uname\"].stderr: holds a character above U+00FF, which stands for no byte"},
        {R"({"commands": {"uname": {"status": 256}}})", "commands[\"uname\"].status: value out of range"},
        {R"({"commands": {"uname": {"status": -1}}})", "commands[\"uname\"].status: value out of range"},
        {R"({"commands": {"\u20ac": {}}})",
         "commands[\"\u20ac\"]: holds a character above U+00FF, which stands for no byte"},
        {R"({"commands": {"uname": {"started": 0}}})", "commands[\"uname\"].started: expected true or false"},
        {R"({"commands": {"uname": {"started": false, "status": 127}}})",
         "commands[\"uname\"]: a command that was not started has no stdout, stderr or status"},
        {R"({"memory": {"notes": "irq 26"}})", "memory.notes: expected an array of strings"},
        {R"({"memory": {"notes": [26]}})", "memory.notes[0]: expected a string"},
        {R"({"pnp": {"notes": ["one", "two\nlines"]}})", "pnp.notes[1]: expected one line of text"},
        {R"({"pnp": {"notes": [""]}})", "pnp.notes[0]: expected one line of text"},
        {R"({"file_notes": ["irq 26"]})", "file_notes: expected an object"},
        {R"({"file_notes": {"dev/sndstat": ["irq 26"]}})", "file_notes[\"dev/sndstat\"]: expected an absolute path"},
        {R"({"file_notes": {"/dev/sndstat": "irq 26"}})", "file_notes[\"/dev/sndstat\"]: expected an array of strings"},
        {R"({"open_errors": ["/dev/mem"]})", "open_errors: expected an object"},
        {R"({"open_errors": {"dev/mem": "EACCES"}})", "open_errors[\"dev/mem\"]: expected an absolute path"},
        {R"({"open_errors": {"/dev/mem": "EWHAT"}})",
         "open_errors[\"/dev/mem\"]: expected an error name like \"EACCES\" or its number"},
        {R"({"open_errors": {"/dev/mem": 0}})", "open_errors[\"/dev/mem\"]: value out of range"},
        {R"({"open_errors": {"/dev/mem": true}})",
         "open_errors[\"/dev/mem\"]: expected an error name like \"EACCES\" or its number"},
    };
    for (const Case &c : cases) {
        // A fresh string for each case keeps an earlier message from passing for the current one.
        std::string error;
        EXPECT_FALSE(parse_machine(c.json, error)) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
    std::string error;
    // Paths are normalised before they become keys: "/usr/.." cancels out and the double slash
    // shrinks to one, leaving "/dev/mem". An error may be given by name or by number, and 13 is
    // EACCES.
    auto m = parse_machine(R"({"open_errors": {"/usr/../dev//mem": "EPERM", "/dev/pnp": 13}})", error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->open_errors, (std::map<std::string, int>{{"/dev/mem", EPERM}, {"/dev/pnp", EACCES}}));
}

TEST(ImageWriter, KernelImagesHoldTheirSymbols) {
    struct Case {
        std::map<std::string, uint64_t> symbols;
        unsigned char elf_class;
    };
    // The values decide the ELF class. 0xffffffff is the largest that still fits a 32-bit image
    // (class 1), while 0xffffffff81000000 needs a 64-bit one (class 2).
    const Case cases[] = {
        {{{"mpswp", 0x3000}, {"PnP_BIOS_entry", 0xffffffff}}, 1},
        {{{"mpswp", 0x3000}, {"PnP_BIOS_entry", 0xffffffff81000000}}, 2},
    };
    for (const Case &c : cases) {
        tavotest::TempDir dir;
        std::string bytes = platform::kernel_image_bytes(c.symbols);
        // The class is byte 4 of the ELF header, so the length is checked before that byte is
        // read.
        ASSERT_GT(bytes.size(), 5u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[4]), c.elf_class);
        dir.write_file("unix", bytes);
        int fd = ::open((dir / "unix").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // All names are looked up through one descriptor, so a look-up must not depend on where
        // the previous one left the file offset.
        for (const auto &[name, value] : c.symbols) {
            uint64_t found = 0;
            EXPECT_EQ(platform::elf_symbol(fd, name.c_str(), &found), 0) << name;
            EXPECT_EQ(found, value) << name;
        }
        uint64_t found = 0;
        EXPECT_EQ(platform::elf_symbol(fd, "absent", &found), -1);
        ::close(fd);
    }
}

}  // namespace
