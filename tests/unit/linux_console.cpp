// SPDX-License-Identifier: GPL-2.0-or-later
// The console's facts on Linux: the EDID decoder on whole, cut and damaged
// blocks, the input layer's device list and which devices are mice, ALSA's
// card and PCM lists and the status text made of them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/console.h"
#include "platform/linux/console_input.h"
#include "platform/linux/console_sound.h"
#include "platform/linux/edid.h"
#include "platform/notes.h"
#include "platform/platform.h"
#include "support/linux_console.h"

using namespace platform;
using tavotest::linux_pc::console_fixture_file;

namespace {

// The bytes are copied by iterator, so zero bytes inside the EDID do not end the copy as they
// would in a C string.
std::vector<uint8_t> fixture_edid(const char *machine) {
    std::string text = console_fixture_file(machine, tavotest::linux_pc::stdvga_edid_path);
    return {text.begin(), text.end()};
}

// Sets the block's last byte so that its 128 bytes add up to 0.
void seal(std::vector<uint8_t> &bytes, size_t block) {
    unsigned sum = 0;
    for (size_t i = block * 128; i < block * 128 + 127; ++i) sum += bytes[i];
    // Negating an unsigned sum wraps, and the cast keeps the low eight bits: a sum ending in 0x10
    // gives 0xF0, and the two make 0x100. The vector must already hold the whole block. Tests that
    // change a byte call this afterwards, unless the wrong checksum is what they are after.
    bytes[block * 128 + 127] = static_cast<uint8_t>(-sum);
}

}  // namespace

TEST(LinuxEdid, TheQemuMonitorsAsTheyWereDecodedByHand) {
    struct Case {
        const char *machine;
        // The centimetres come from the base block and the millimetres from its preferred timing.
        // They are separate fields and agree only roughly: 32 cm beside 325 mm.
        uint8_t width_cm, height_cm;
        uint16_t hactive, vactive, width_mm, height_mm;
        unsigned refresh;
    };
    const Case cases[] = {
        {tavotest::linux_pc::stdvga, 32, 20, 1280, 800, 325, 203, 75},
        {tavotest::linux_pc::virtio_vga, 48, 27, 1920, 1080, 487, 274, 75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.machine);
        std::vector<std::string> notes;
        std::optional<Edid> edid = decode_edid(fixture_edid(c.machine), notes);
        ASSERT_TRUE(edid);
        // An intact EDID leaves no note, so any note in this list means that something was left
        // out.
        EXPECT_EQ(notes, std::vector<std::string>{});
        EXPECT_TRUE(edid->checksum_ok);
        EXPECT_EQ(edid->vendor, "RHT");
        EXPECT_EQ(edid->product, 0x1234);
        EXPECT_EQ(edid->serial, 0u);
        EXPECT_EQ(edid->serial_text, "");
        EXPECT_EQ(edid->week, 42);
        EXPECT_EQ(edid->year, 2014);
        EXPECT_EQ(edid->version, 1);
        EXPECT_EQ(edid->revision, 4);
        EXPECT_TRUE(edid->digital);
        EXPECT_EQ(edid->width_cm, c.width_cm);
        EXPECT_EQ(edid->height_cm, c.height_cm);
        EXPECT_EQ(edid->name, "QEMU Monitor");
        ASSERT_TRUE(edid->preferred);
        EXPECT_EQ(edid->preferred->hactive, c.hactive);
        EXPECT_EQ(edid->preferred->vactive, c.vactive);
        EXPECT_EQ(edid->preferred->width_mm, c.width_mm);
        EXPECT_EQ(edid->preferred->height_mm, c.height_mm);
        // The rate is not stored in the EDID; it is worked out from the timing's pixel clock and
        // its totals, blanking included.
        EXPECT_EQ(refresh_hz(*edid->preferred), c.refresh);
        EXPECT_EQ(edid->extensions_declared, 1u);
        ASSERT_EQ(edid->extensions.size(), 1u);
        EXPECT_EQ(edid->extensions[0].tag, 0x02);
        EXPECT_EQ(edid->extensions[0].revision, 3);
        EXPECT_TRUE(edid->extensions[0].checksum_ok);
        // The extension is present and adds up, and still names no timing; an empty list is not a
        // sign of damage.
        EXPECT_TRUE(edid->extensions[0].timings.empty());
        // The timing's millimetres win over the centimetres here: 325 by 203, not 320 by 200.
        std::optional<MonitorSize> size = monitor_size(*edid);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width_mm, c.width_mm);
        EXPECT_EQ(size->height_mm, c.height_mm);
    }
}

// What a block does not give, or gives without adding up, is not trusted:
// the header's maker, product and version stay, the rest is left out, and
// a note says why.
TEST(LinuxEdid, BlocksCutShortOrNotAddingUpGiveOnlyTheirHeader) {
    const std::vector<uint8_t> whole = fixture_edid(tavotest::linux_pc::stdvga);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        // decoded says whether there is a result at all, base_ok whether anything beyond the
        // header in it may be used.
        bool decoded, base_ok;
        size_t extensions;
        std::vector<std::string> notes;
    };
    std::vector<uint8_t> bad_base = whole;
    // One flipped bit with no new seal makes the sum wrong. Byte 21 lies behind the maker, product
    // and version, so those still read as before.
    bad_base[21] ^= 0x01;
    std::vector<uint8_t> bad_extension = whole;
    // Byte 200 is in the second block, bytes 128 to 255, so the base block still adds up and is
    // read in full.
    bad_extension[200] ^= 0x10;
    std::vector<uint8_t> two_declared = whole;
    two_declared[126] = 2;
    // Byte 126 holds the number of extension blocks. Without a new seal the base block would fail
    // its checksum and the missing extension would not be what is tested.
    seal(two_declared, 0);
    std::vector<uint8_t> longer = whole;
    longer.resize(whole.size() + 5, 0xAA);
    std::vector<uint8_t> no_header = whole;
    // Byte 3 is part of the fixed eight-byte pattern that opens an EDID; without it nothing is
    // decoded, not even the maker.
    no_header[3] = 0;
    // The cuts fall on both sides of each limit: 7 bytes are less than the eight-byte pattern, 12
    // just reach the end of the product, and 180 leave 180 - 128 = 52 bytes of the extension,
    // enough for its tag.
    const Case cases[] = {
        {"whole", whole, true, true, 1, {}},
        {"base block cut", {whole.begin(), whole.begin() + 100}, true, false, 0,
         {"EDID base block of 100 of its 128 bytes: only its header is read"}},
        {"header only", {whole.begin(), whole.begin() + 12}, true, false, 0,
         {"EDID base block of 12 of its 128 bytes: only its header is read"}},
        {"base not adding up", bad_base, true, false, 0,
         {"EDID base block does not add up (checksum byte 0x3a): only its header is read"}},
        {"extension not adding up", bad_extension, true, true, 1,
         {"EDID extension block 1 does not add up: only its tag is read"}},
        {"extension cut", {whole.begin(), whole.begin() + 180}, true, true, 1,
         {"EDID extension block 1 of 52 bytes: only its tag is read"}},
        {"extension missing", two_declared, true, true, 1, {"EDID declares 2 extension blocks, 1 given"}},
        {"bytes after the blocks", longer, true, true, 1, {"EDID: 5 bytes after its 2 blocks are not read"}},
        {"no header", no_header, false, false, 0, {"EDID without its header: not read"}},
        {"too short", {whole.begin(), whole.begin() + 7}, false, false, 0, {"EDID of 7 bytes: too short for its header"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> notes;
        std::optional<Edid> edid = decode_edid(c.bytes, notes);
        EXPECT_EQ(notes, c.notes);
        ASSERT_EQ(edid.has_value(), c.decoded);
        // The refused inputs end here, since the checks below read through the optional.
        if (!edid) continue;
        EXPECT_EQ(edid->vendor, "RHT");
        // The version is byte 18 and needs at least 19 bytes: the cut at 100 has it, the cut at 12
        // gives 0.
        EXPECT_EQ(edid->version, c.bytes.size() > 18 ? 1 : 0);
        // The product is in bytes 10 and 11, so 12 bytes are just enough.
        EXPECT_EQ(edid->product, c.bytes.size() >= 12 ? 0x1234 : 0);
        EXPECT_EQ(edid->checksum_ok, c.base_ok);
        EXPECT_EQ(edid->extensions.size(), c.extensions);
        // A base block that is cut and one that does not add up are treated alike: the fields
        // behind the header keep their empty values, which leaves monitor_size nothing to work
        // from.
        if (!c.base_ok) {
            EXPECT_EQ(edid->name, "");
            EXPECT_FALSE(edid->preferred);
            EXPECT_FALSE(edid->digital);
            EXPECT_FALSE(monitor_size(*edid));
        }
        // A damaged or cut extension still counts as an entry and keeps its tag.
        if (c.extensions) {
            EXPECT_EQ(edid->extensions[0].tag, 0x02);
        }
    }
}

// A CTA-861 block's detailed timings are read from the offset it names to
// the first empty descriptor, never into its checksum byte.
TEST(LinuxEdid, CtaExtensionTimingsStayInsideTheBlock) {
    std::vector<uint8_t> bytes = fixture_edid(tavotest::linux_pc::stdvga);
    // From offset 20, five descriptors fit before the checksum byte; a sixth
    // would end on it.
    bytes[128 + 2] = 20;
    // Descriptors are 18 bytes long and start at 148, 166, 184, 202, 220 and 238. The sixth would
    // cover 238 to 255, and 255 is the checksum, so it is written here but must not come back as a
    // timing.
    for (size_t at = 128 + 20; at < 256; at += 18) {
        // The clock is 0x3a02 = 14850 units of 10 kHz. The high digits in 0x71 and 0x40 make the
        // active size 0x780 by 0x438, or 1920 by 1080, and the blanking 0x118 = 280 and 0x2d = 45.
        // The totals are 2200 and 1125, and 148500000 / (2200 * 1125) is 60 Hz.
        const uint8_t timing[] = {0x02, 0x3a, 0x80, 0x18, 0x71, 0x38, 0x2d, 0x40};  // 1920x1080, 148.5 MHz
        for (size_t i = 0; i < sizeof timing && at + i < 255; ++i) bytes[at + i] = timing[i];
    }
    // The extension has changed, so it is block 1 that needs a new checksum; otherwise only its
    // tag would be read.
    seal(bytes, 1);
    std::vector<std::string> notes;
    std::optional<Edid> edid = decode_edid(bytes, notes);
    ASSERT_TRUE(edid);
    EXPECT_EQ(notes, std::vector<std::string>{});
    ASSERT_EQ(edid->extensions.size(), 1u);
    ASSERT_EQ(edid->extensions[0].timings.size(), 5u);
    // This is the last descriptor that fits, bytes 220 to 237.
    const EdidTiming &t = edid->extensions[0].timings[4];
    EXPECT_EQ(t.hactive, 1920);
    EXPECT_EQ(t.vactive, 1080);
    EXPECT_EQ(t.pixel_clock_khz, 148500u);
    EXPECT_EQ(refresh_hz(t), 60u);

    // An offset below the data block collection's start names no timings.
    bytes[128 + 2] = 3;
    seal(bytes, 1);
    // The block was sealed again, so the empty list comes from the offset and not from a failed
    // checksum. The collection starts at offset 4, behind the block's own four bytes, which makes
    // 3 too small.
    EXPECT_TRUE(decode_edid(bytes, notes)->extensions[0].timings.empty());
}

TEST(LinuxEdid, MakerLettersAndMonitorSize) {
    std::vector<uint8_t> bytes = fixture_edid(tavotest::linux_pc::stdvga);
    // The two bytes form one big-endian number, 0x10AC: a zero bit, then three letters of five
    // bits with A as 1. So 4, 5 and 12 are D, E and L.
    bytes[8] = 0x10;  // D E L: 00100 00101 01100
    bytes[9] = 0xAC;
    seal(bytes, 0);
    std::vector<std::string> notes;
    EXPECT_EQ(decode_edid(bytes, notes)->vendor, "DEL");
    bytes[8] = 0x00;  // a letter of 0 is none
    seal(bytes, 0);
    // The first letter is now 0 while the other two still stand for E and L. The maker is dropped
    // whole instead of being given as two letters.
    EXPECT_EQ(decode_edid(bytes, notes)->vendor, "");

    struct Case {
        uint8_t cm_w, cm_h;
        uint16_t mm_w, mm_h;
        std::optional<std::pair<unsigned, unsigned>> size;
    };
    // The timing is believed only if it is near the centimetres: 325 by 203 fits 32 by 20, while
    // 16 by 9 is far from 60 by 34, so the centimetres times ten are used. With one source at zero
    // the other stands alone, and with both at zero there is no size.
    const Case cases[] = {
        {32, 20, 325, 203, std::pair{325u, 203u}},  // the timing refines the centimetres
        {60, 34, 16, 9, std::pair{600u, 340u}},     // an aspect ratio, not a size
        {0, 0, 527, 296, std::pair{527u, 296u}},
        {52, 29, 0, 0, std::pair{520u, 290u}},
        {0, 0, 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        Edid edid;
        edid.width_cm = c.cm_w;
        edid.height_cm = c.cm_h;
        // The timing is present in each case, even where its millimetres are 0, so a missing size
        // is told by the zeros and not by an absent timing.
        edid.preferred = EdidTiming{};
        edid.preferred->width_mm = c.mm_w;
        edid.preferred->height_mm = c.mm_h;
        std::optional<MonitorSize> size = monitor_size(edid);
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.mm_w;
        if (size) {
            EXPECT_EQ(std::pair(size->width_mm, size->height_mm), *c.size);
        }
    }
}

TEST(LinuxInput, DeviceListOfAPc) {
    std::vector<InputDevice> devices =
        parse_input_devices(console_fixture_file(tavotest::linux_pc::stdvga, "proc/bus/input/devices"));
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].name, "AT Translated Set 2 keyboard");
    EXPECT_EQ(devices[0].bus, 0x11);
    EXPECT_EQ(devices[0].version, 0xab41);
    EXPECT_EQ(devices[0].handlers, (std::vector<std::string>{"sysrq", "kbd", "leds", "event0"}));
    EXPECT_EQ(devices[1].name, "QEMU QEMU USB Tablet");
    EXPECT_EQ(devices[1].vendor, 0x0627);
    EXPECT_EQ(devices[1].phys, "usb-0000:00:04.0-1/input0");
    EXPECT_EQ(devices[1].sysfs, "/devices/pci0000:00/0000:00:04.0/usb1/1-1/1-1:1.0/0003:0627:0001.0001/input/input3");
    EXPECT_EQ(devices[1].bitmaps.at("ABS"), "3");
    // Bitmaps are kept as text, because their meaning depends on the kernel's word size, which the
    // list does not state.
    EXPECT_EQ(devices[1].bitmaps.at("KEY"), "70000 0 0 0 0");
    EXPECT_EQ(devices[3].name, "ImExPS/2 Generic Explorer Mouse");
    EXPECT_EQ(devices[3].handlers, (std::vector<std::string>{"mouse2", "event3"}));

    // Blocks end at blank lines; lines of no known form are passed over.
    devices = parse_input_devices("N: Name=\"a \"quoted\" name\"\nX\nH: Handlers=\n\n\n"
                                  "junk line\nI: Bus=zz Vendor=12345 Product=1\r\n");
    // The run of blank lines makes no empty device, and the junk line neither ends nor spoils the
    // block it opens.
    ASSERT_EQ(devices.size(), 2u);
    // Only the outer quotes are taken off; the kernel does not escape those inside a name.
    EXPECT_EQ(devices[0].name, "a \"quoted\" name");
    EXPECT_TRUE(devices[0].handlers.empty());
    EXPECT_EQ(devices[1].bus, 0);
    // Five hex digits do not fit the 16-bit field. The value becomes 0 and is not cut down to
    // 0x2345; Bus=zz gives 0 as well.
    EXPECT_EQ(devices[1].vendor, 0);
    // One bad field does not cost its neighbours, and the carriage return at the end of the line
    // is not part of the number.
    EXPECT_EQ(devices[1].product, 1);
}

TEST(LinuxInput, WhichDevicesAreMice) {
    struct Case {
        const char *what;
        std::vector<std::string> handlers;
        std::map<std::string, std::string> bitmaps;
        // The width decides which bit a digit stands for, so the same text can be a mouse at 64
        // and none at 32.
        unsigned word_bits;
        bool mouse;
    };
    // Words are written highest first. In 70000 0 0 0 0 the first of five words is number 4, and
    // its lowest set bit is 16: 4 * 64 + 16 = 272, the left button. With 32-bit words that is 144,
    // another key. REL 103 has bits 0 and 1, X and Y, while 900 has only bits 8 and 11. A joystick
    // also has absolute axes, so these need a left button or BTN_TOUCH beside them.
    const Case cases[] = {
        {"a mouse handler", {"mouse0", "event1"}, {}, 64, true},
        {"relative X and Y", {"event4"}, {{"REL", "103"}}, 64, true},
        {"a wheel alone", {"event4"}, {{"REL", "900"}}, 64, false},
        {"a tablet: absolute X and Y, left button", {"event5"}, {{"ABS", "3"}, {"KEY", "70000 0 0 0 0"}}, 64, true},
        {"the same on a 32-bit kernel", {"event5"}, {{"ABS", "3"}, {"KEY", "70000 0 0 0 0 0 0 0 0"}}, 32, true},
        {"a 64-bit bitmap read as 32-bit words", {"event5"}, {{"ABS", "3"}, {"KEY", "70000 0 0 0 0"}}, 32, false},
        {"a touchpad: BTN_TOUCH", {"event6"}, {{"ABS", "3"}, {"KEY", "400 0 0 0 0 0"}}, 64, true},
        {"a joystick: BTN_TRIGGER", {"event7", "js0"}, {{"ABS", "3"}, {"KEY", "100000000 0 0 0 0"}}, 64, false},
        {"a keyboard", {"kbd", "event0"}, {{"KEY", "402000002 3803078f800d001"}}, 64, false},
        {"a word too long for its width", {"event8"}, {{"REL", "10000000000000003"}}, 64, false},
        {"mousedev's numbering only", {"mousex"}, {}, 64, false},
    };
    for (const Case &c : cases) {
        InputDevice d;
        d.handlers = c.handlers;
        d.bitmaps = c.bitmaps;
        EXPECT_EQ(is_mouse(d, c.word_bits), c.mouse) << c.what;
    }
    // The left word is number 1, so its lowest bit is bit 64.
    EXPECT_TRUE(bitmap_has("1 0", 64, 64));
    // Bit 128 would need a third word; a bit past the text is simply not set.
    EXPECT_FALSE(bitmap_has("1 0", 128, 64));
    // Bit 0 is set in this text, so the refusal comes from the width: 16 is not accepted as a word
    // size.
    EXPECT_FALSE(bitmap_has("1", 0, 16));
}

// Each mouse is a type of its own, named by its input device, so that every
// one gets its own description: port, bus, driver, name.
TEST(LinuxInput, MouseFilesOfManyMice) {
    std::vector<InputDevice> devices =
        parse_input_devices(console_fixture_file(tavotest::linux_pc::virtio_vga, "proc/bus/input/devices"));
    InputDevice no_nodes;  // no handlers, no sysfs path: pointer axes alone
    no_nodes.name = "Odd \"pen\"\x01";
    no_nodes.bus = 0x42;
    no_nodes.phys = "spi0 cs1";
    no_nodes.bitmaps = {{"REL", "3"}};
    devices.push_back(no_nodes);
    // The map gives the driver by input device name. It has no input4, and the last device has no
    // such name at all, so both have to fall back on their bus.
    MouseFiles files = mouse_files(devices, 64, {{"input2", "psmouse"}, {"input3", "hid-generic"}});
    // The second column is the key that leads to a line of the other text. A device without a
    // mouse handler and a sysfs path gets a made-up name, the same in both columns.
    EXPECT_EQ(files.ttys,
              "mouse0 input3\n"
              "mouse1 input2\n"
              "mouse2 input4\n"
              "pointer4 pointer4\n");
    // Columns are separated by spaces, so "spi0 cs1" becomes spi0_cs1 where it stands in for the
    // missing event node. Inside NAME, double quotes turn into single ones, as they would end the
    // text early, and the control character turns into a question mark. A bus without a known name
    // is written as its number.
    EXPECT_EQ(files.devices,
              "input3 /dev/input/event1 usb hid-generic NAME=\"QEMU QEMU USB Mouse\"\n"
              "input2 /dev/input/event2 i8042 psmouse NAME=\"ImExPS/2 Generic Explorer Mouse\"\n"
              "input4 /dev/input/event3 usb usb NAME=\"QEMU QEMU USB Tablet\"\n"
              "pointer4 spi0_cs1 bus-0042 bus-0042 NAME=\"Odd 'pen'?\"\n");
    EXPECT_EQ(mouse_files({}, 64, {}).ttys, "");
}

TEST(LinuxSound, CardsAndPcmDevices) {
    std::vector<AlsaCard> cards =
        parse_alsa_cards(console_fixture_file(tavotest::linux_pc::stdvga, "proc/asound/cards") +
                         " 1 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                         "                      HDA Intel PCH at 0xf7f10000 irq 31\n"
                         " 2 [Loopback       ]: Loopback - Loopback\n");
    // The first line of a card is enough to list it; the second only adds the long name, which
    // stays empty for card 2.
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].number, 0u);
    // The kernel pads the id inside its brackets, and the padding is trimmed.
    EXPECT_EQ(cards[0].id, "Intel");
    EXPECT_EQ(cards[0].driver, "HDA-Intel");
    EXPECT_EQ(cards[0].short_name, "HDA Intel");
    EXPECT_EQ(cards[0].long_name, "HDA Intel at 0xfebf4000 irq 27");
    EXPECT_EQ(cards[1].long_name, "HDA Intel PCH at 0xf7f10000 irq 31");
    EXPECT_EQ(cards[2].long_name, "");
    // The kernel's line for a machine without cards is not a card and gives an empty list.
    EXPECT_TRUE(parse_alsa_cards("--- no soundcards ---\n").empty());

    std::vector<AlsaPcm> pcms = parse_alsa_pcm(console_fixture_file(tavotest::linux_pc::stdvga, "proc/asound/pcm") +
                                               "01-03: HDMI 0 : HDMI : 0 : playback 1\n"
                                               "02-00: Loopback PCM : Loopback PCM : playback 8 : capture 8\n"
                                               "bad line\n");
    ASSERT_EQ(pcms.size(), 3u);
    EXPECT_EQ(pcms[0].name, "Generic Analog");
    EXPECT_TRUE(pcms[0].playback);
    EXPECT_TRUE(pcms[0].capture);
    EXPECT_EQ(pcms[1].card, 1u);
    EXPECT_EQ(pcms[1].device, 3u);
    // The name itself holds the separator. The first field is the id and the stream fields end the
    // line, so all that lies between them, "HDMI : 0", is the name.
    EXPECT_EQ(pcms[1].name, "HDMI : 0");
    EXPECT_TRUE(pcms[1].playback);
    EXPECT_FALSE(pcms[1].capture);
}

TEST(LinuxSound, StatusTextOfTheCards) {
    std::vector<AlsaCard> cards = parse_alsa_cards(
        " 0 [Intel          ]: HDA-Intel - HDA Intel\n                      HDA Intel at 0xfebf4000 irq 27\n"
        " 1 [Dummy          ]: Dummy - Dummy\n                      Dummy 1\n");
    std::vector<AlsaPcm> pcms = parse_alsa_pcm("00-00: Generic Analog : Generic Analog : playback 1\n");
    // The version is the last word of its line, moved to the front without the closing full stop.
    // Cards are listed by their long names, and 00-00 is written without its leading zeros.
    EXPECT_EQ(alsa_status_text("Advanced Linux Sound Architecture Driver Version k6.1.0-59-amd64.\n", cards, pcms),
              "ALSA: k6.1.0-59-amd64 (Advanced Linux Sound Architecture Driver)\n"
              "\n"
              "Card config:\n"
              "0: HDA Intel at 0xfebf4000 irq 27\n"
              "1: Dummy 1\n"
              "\n"
              "Audio devices:\n"
              "0-0: Generic Analog (playback)\n");
    // An unknown version leaves just the word ALSA, and both headings stay even when nothing is
    // listed under them.
    EXPECT_EQ(alsa_status_text("", cards, {}),
              "ALSA\n\nCard config:\n0: HDA Intel at 0xfebf4000 irq 27\n1: Dummy 1\n\nAudio devices:\n");

    EXPECT_TRUE(lists_audio_devices(console_fixture_file(tavotest::linux_pc::stdvga, "proc/asound/oss/sndstat")));
    EXPECT_FALSE(lists_audio_devices(console_fixture_file(tavotest::linux_pc::two_outputs, "proc/asound/oss/sndstat")));
    // A blank line ends the device list, so the Mixers heading after it must not count as a
    // device.
    EXPECT_FALSE(lists_audio_devices("Sound Driver:3.8.1a\n\nAudio devices:\n\nMixers:\n"));
    EXPECT_FALSE(lists_audio_devices("Sound Driver:3.8.1a\n\nAudio devices:\n"));
}

// The live machine's file door: a console file the machine has is read as
// it stands; one it lacks is produced, for reading only, once for the run
// (its notes kept once); no other path is touched.
TEST(LinuxConsoleFiles, TheFileDoorProducesOnlyForReading) {
    tavotest::TempDir root;
    tavotest::linux_pc::copy_console_machine(root, tavotest::linux_pc::stdvga);
    struct Roots {
        explicit Roots(const tavotest::TempDir &r) {
            set_linux_roots_for_tests({r / "sys", r / "proc", r / "files", r / "dev"});
        }
        // The roots are shared by the whole process. The destructor puts them back even when a
        // failed ASSERT leaves the test early, and as this object is declared after the directory,
        // it does so before the directory is destroyed.
        ~Roots() { set_linux_roots_for_tests({}); }
    } roots(root);
    (void)take_notes();
    // This also closes the file, so the handle must not be used after the call. Bytes are appended
    // by count, which keeps any zero bytes.
    auto read_all = [](FILE *f) {
        std::string text;
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        fclose(f);
        return text;
    };
    EXPECT_TRUE(is_console_file("/usr/lib/pixdex/pixcards"));
    EXPECT_TRUE(is_console_file("/usr/lib/event/ttys"));
    EXPECT_TRUE(is_console_file("/dev/sndstat"));
    // A path has to lie in the directory; beginning with the same letters is not enough. The same
    // goes for the longer sndstat2.
    EXPECT_FALSE(is_console_file("/usr/lib/pixdexes"));
    EXPECT_FALSE(is_console_file("/dev/sndstat2"));
    EXPECT_FALSE(is_console_file("/usr/lib/tavo/eisa.cfg"));

    FILE *f = host_doors.fopen("/usr/lib/event/ttys", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "# The mice of the input layer (/proc/bus/input/devices)\n"
                           "mouse0 input3\nmouse1 input4\nmouse2 input2\n");
    std::vector<std::string> notes = take_notes();
    EXPECT_EQ(notes, std::vector<std::string>{});
    f = host_doors.fopen("/usr/lib/pixdex/pixcards", "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Taking the notes also empties the list, so each later count covers only what was said since.
    // The 1111.pxd file opened next draws on the same card and must not repeat the note.
    ASSERT_EQ(take_notes().size(), 1u);  // the card's node, said once
    f = host_doors.fopen("/usr/lib/pixdex/1234/1111.pxd", "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(take_notes(), std::vector<std::string>{});

    // errno is cleared first, so the ENOENT seen afterwards was set by this call.
    errno = 0;
    EXPECT_EQ(host_doors.fopen("/usr/lib/pixdex/1234/2222.pxd", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // Opening a produced file for writing fails as if it did not exist; "r+" below is refused too,
    // because it also allows writing.
    EXPECT_EQ(host_doors.fopen("/dev/sndstat", "w"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(host_doors.fopen("/dev/sndstat", "r+"), nullptr);

    // This file is added after the failed opens, and the door now finds it: what the machine has
    // goes before what would be produced.
    root.write_file("files/dev/sndstat", "Sound Driver:3.5.4\n");
    f = host_doors.fopen("/dev/sndstat", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "Sound Driver:3.5.4\n");
}

TEST(LinuxConsoleFiles, WordsQuotedTextAndNaturalOrder) {
    EXPECT_EQ(console_word("HDA Intel.1:x\"y\t"), "HDA_Intel_1_x_y_");
    // An empty word becomes a dash, so that a line split at spaces keeps its number of columns.
    EXPECT_EQ(console_word(""), "-");
    // A word is cut at 63 characters.
    EXPECT_EQ(console_word(std::string(100, 'a')).size(), 63u);
    EXPECT_EQ(console_quoted("say \"hi\"\n"), "say 'hi'?");
    EXPECT_EQ(console_quoted("abcdef", 3), "abc");
    // Runs of digits are compared by value, so 2 comes before 10 and 01 before 2. A name that is
    // the start of another comes first, and where the values are equal, as in a1 and a01, the one
    // with fewer zeros does.
    const std::vector<std::pair<const char *, const char *>> ordered = {
        {"card2", "card10"}, {"card0-DP-1", "card0-DP-2"}, {"card0-DP-9", "card0-DP-10"},
        {"card0", "card0-DP-1"}, {"fb01", "fb2"}, {"a1", "a01"},
    };
    for (auto [a, b] : ordered) {
        EXPECT_TRUE(natural_less(a, b)) << a << " < " << b;
        // Both directions are checked because sorting needs a strict order: two names that each
        // came before the other would break it.
        EXPECT_FALSE(natural_less(b, a)) << b << " !< " << a;
    }
    EXPECT_TRUE(numbered_name("card0", "card"));
    // Ten digits are the most that are taken; the eleven of card12345678901 below are refused.
    EXPECT_TRUE(numbered_name("event1234567890", "event"));
    for (const char *name : {"card", "card0-DP-1", "cards1", "card12345678901", "xcard1"})
        EXPECT_FALSE(numbered_name(name, "card")) << name;
}

// A kernel file the sources read is named with the reason it was not read:
// one that does not exist is no fault and is not named; one too long for
// the bound says so, not that the device failed.
TEST(LinuxConsoleFiles, FactsNotReadSayWhy) {
    tavotest::TempDir dir;
    dir.write_file("devices", "I: Bus=0011\n");
    // This is one byte more than 1 << 20, so it is the smallest file over that size.
    dir.write_file("long", std::string((1 << 20) + 1, 'x'));
    dir.make_dir("directory");
    std::vector<std::string> notes;
    EXPECT_EQ(read_console_fact(dir / "devices", notes), "I: Bus=0011\n");
    // A missing file looks the same as an unreadable one to the caller; only the notes tell them
    // apart.
    EXPECT_EQ(read_console_fact(dir / "missing", notes), std::nullopt);
    EXPECT_EQ(read_console_fact(dir / "long", notes), std::nullopt);
    EXPECT_EQ(read_console_fact(dir / "directory", notes), std::nullopt);
    // The notes stand in the order of the reads, each with its path and the system's text for the
    // error, and the missing file has left none between them.
    EXPECT_EQ(notes, (std::vector<std::string>{dir / "long" + ": not read: File too large",
                                                dir / "directory" + ": not read: Is a directory"}));
}
