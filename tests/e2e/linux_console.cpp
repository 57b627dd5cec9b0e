// SPDX-License-Identifier: GPL-2.0-or-later
// The console report on a live Linux machine whose kernel file systems are
// fixture trees of real PCs: the adapters, modes and monitors of the DRM
// outputs, the mice of the input layer and the ALSA cards, each in the
// syntax of the console's own files; the machine's own files read as they
// stand; and a capture that replays the same report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/console_display.h"
#include "support/console.h"
#include "support/image.h"
#include "support/linux_console.h"
#include "support/linux_sysfs.h"

using namespace tavotest;
using namespace tavotest::linux_pc;
namespace fs = std::filesystem;

namespace {

// The report without its header, which carries this machine's name and time.
std::string body(const std::string &out) { return report_body(out, "console"); }

// The report from one section to the next one (or the end).
std::string section(const std::string &out, const std::string &title, const std::string &next = "") {
    size_t at = out.find("    " + title + " configuration\n");
    if (at == std::string::npos) return "no " + title + " section";
    size_t end = next.empty() ? std::string::npos : out.find("    " + next + " configuration\n", at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

const std::string stdvga_card = "sys/devices/pci0000:00/0000:00:03.0/drm/card0/";

struct Mouse {
    const char *node, *driver, *name, *event;
};

// The mouse section's groups: one a mouse, each with its driver, name and port.
std::string mouse_groups(std::initializer_list<Mouse> mice) {
    std::string text;
    for (const Mouse &m : mice)
        text += std::string("\n\t") + m.node + "\n\t    Driver:      " + m.driver + "\n\t    Description: " + m.name +
                "\n\t    Port:        /dev/input/" + m.event + "\n";
    return text + "\n";
}

constexpr Mouse usb_tablet(const char *node, const char *event) {
    return {node, "hid-generic", "QEMU QEMU USB Tablet", event};
}
constexpr Mouse usb_mouse(const char *node, const char *event) {
    return {node, "hid-generic", "QEMU QEMU USB Mouse", event};
}
constexpr Mouse ps2_mouse(const char *node, const char *event) {
    return {node, "psmouse", "ImExPS/2 Generic Explorer Mouse", event};
}

// The kernel's OSS emulation's own status text, as the machines had it.
std::string oss_sound(const char *address, const char *audio) {
    return std::string("    Sound configuration\n"
                       "\n"
                       "\tSound Driver:\n"
                       "\t    3.8.1a-980706 \n"
                       "\t    ALSA emulation code\n"
                       "\n"
                       "\tKernel: Linux guest 6.1.0-59-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.195-1 (2026-12-16) x86_64\n"
                       "\t    Config options: 0\n"
                       "\n"
                       "\tInstalled drivers:\n"
                       "\t    Type 10: ALSA emulation\n"
                       "\n"
                       "\tCard config:\n"
                       "\t    HDA Intel at ") +
           address +
           " irq 27\n"
           "\n"
           "\tAudio devices:\n"
           "\t    0: Generic Analog" +
           audio +
           "\n"
           "\n"
           "\tSynth devices: NOT ENABLED IN CONFIG\n"
           "\n"
           "\tMidi devices: NOT ENABLED IN CONFIG\n"
           "\n"
           "\tTimers:\n"
           "\t    31: system timer\n"
           "\n"
           "\tMixers:\n"
           "\t    0: QEMU Generic\n"
           "\n";
}


// The status text made of ALSA's lists: its version, the cards, the PCM devices.
std::string alsa_sound(const std::string &cards, const std::string &audio) {
    return "    Sound configuration\n"
           "\n"
           "\tALSA:\n"
           "\t    k6.1.0-59-amd64 \n"
           "\t    Advanced Linux Sound Architecture Driver\n"
           "\n"
           "\tCard config:\n" +
           cards + "\n\tAudio devices:\n" + audio + "\n";
}

// The QEMU monitor's lines, of the size its EDID gives.
std::string qemu_monitor(const char *width, const char *height, const char *serial = "") {
    return std::string("\tDescription:   QEMU Monitor\n"
                       "\tVendor:        Red Hat, Inc.\n"
                       "\tModel:         1234") +
           serial + "\n\tWidth:         " + width + " mm\n\tHeight:        " + height +
           " mm\n\tType:          digital\n";
}

// A machine's tree with the name databases, to run the program on.
struct Machine {
    TempDir root;
    explicit Machine(const char *name) {
        copy_console_machine(root, name);
        write_console_names(root);
    }
    RunResult kip(const std::vector<std::string> &args) const { return run_console_roots(root, "kip", args); }
};

}  // namespace

TEST(LinuxConsole, TheStdVgaPcVerbose) {
    Machine m(stdvga);
    RunResult r = m.kip({"-v", "con"});
    EXPECT_EQ(body(r.out),
              "    Graphics card configuration\n"
              "\tFile:     /usr/lib/pixdex/pixcards\n"
              "\n"
              "\tcard0-Virtual-1\n"
              "\t    File:      /usr/lib/pixdex/1234/1111.pxd\n"
              "\t    Vendor:    Technical Corp.\n"
              "\t    Model:     QEMU Virtual Video Controller\n"
              "\t    Class:     bochs-drm\n"
              "\t    Mode:      1280x800\n"
              "\t    X Driver:  bochs-drm\n"
              "\t    Visual:    TrueColor\n"
              "\t    Depth:     32\n"
              "\t    Width:     1280\n"
              "\t    Height:    800\n"
              "\n"
              "    Graphics display configuration\n"
              "\tFile:          /usr/lib/pixdex/pixscreens\n"
              "\tInfo:          card0.Virtual-1:RHT.1234\n" +
                  qemu_monitor("325", "203") +
              "\n"
              "    Mouse configuration\n"
              "\tFiles:\t/usr/lib/event/ttys\n"
              "\t\t/usr/lib/event/devices\n" +
                  mouse_groups({usb_tablet("mouse0", "event1"), usb_mouse("mouse1", "event2"), ps2_mouse("mouse2", "event3")}) +
                  "    Sound configuration\n"
                  "\tFile:     /dev/sndstat\n" +
                  oss_sound("0xfebf4000", " (DUPLEX)").substr(strlen("    Sound configuration\n\n")));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Without the right to the card's node (or, here, without the node), the
// output's mode is the framebuffer's size, with no refresh rate, and the
// driver is the PCI device's; a debug line says what was not read.
TEST(LinuxConsole, TheVirtioPcWithDebugLines) {
    Machine m(virtio_vga);
    RunResult r = m.kip({"-X", "con"});
    EXPECT_EQ(body(r.out),
              "    Graphics card configuration\n"
              "\tcard0-Virtual-1\n"
              "\t    Vendor:    Red Hat, Inc.\n"
              "\t    Model:     Virtio 1.0 GPU\n"
              "\t    Class:     virtio-pci\n"
              "\t    Mode:      1920x1080\n"
              "\t    Visual:    TrueColor\n"
              "\t    Depth:     32\n"
              "\t    Width:     1920\n"
              "\t    Height:    1080\n"
              "\n"
              "    Graphics display configuration\n" +
                  qemu_monitor("487", "274") +
              "\n"
              "    Mouse configuration\n" +
                  mouse_groups({usb_mouse("mouse0", "event1"), ps2_mouse("mouse1", "event2"), usb_tablet("mouse2", "event3")}) +
                  oss_sound("0xfebf0000", ""));
    EXPECT_EQ(r.err,
              "\nDEBUG: graphmon: /usr/lib/pixdex/scrdex/RHT/1234.mon\n"
              "\nDEBUG: Mouse: input3 /dev/input/event1 usb hid-generic NAME=\"QEMU QEMU USB Mouse\"\n"
              "\nDEBUG: Mouse: input2 /dev/input/event2 i8042 psmouse NAME=\"ImExPS/2 Generic Explorer Mouse\"\n"
              "\nDEBUG: Mouse: input4 /dev/input/event3 usb hid-generic NAME=\"QEMU QEMU USB Tablet\"\n"
              "\nDEBUG: " +
                  m.root / "dev/dri/card0" +
                  ": not read: No such file or directory: card0-Virtual-1 has the size of the card's framebuffer\n");
    EXPECT_EQ(r.status, 0);
}

// A second output that nothing is connected to is left out; four mice, two
// of them of one name, each described; the OSS emulation's text lists no
// audio devices (its PCM part is not loaded), so ALSA's lists say what the
// card has.
TEST(LinuxConsole, TheTwoOutputPcWithFourMice) {
    Machine m(two_outputs);
    RunResult r = m.kip({"con"});
    EXPECT_EQ(body(r.out),
              "    Graphics card configuration\n"
              "\tcard0-Virtual-1\n"
              "\t    Vendor:    Red Hat, Inc.\n"
              "\t    Model:     Virtio 1.0 GPU\n"
              "\t    Class:     virtio-pci\n"
              "\t    Mode:      1600x900\n"
              "\t    Visual:    TrueColor\n"
              "\t    Depth:     32\n"
              "\t    Width:     1600\n"
              "\t    Height:    900\n"
              "\n"
              "    Graphics display configuration\n" +
                  qemu_monitor("406", "228") +
              "\n"
              "    Mouse configuration\n" +
                  mouse_groups({usb_mouse("mouse0", "event1"), usb_mouse("mouse1", "event2"), ps2_mouse("mouse2", "event3"),
                                usb_tablet("mouse3", "event4")}) +
                  alsa_sound("\t    0: HDA Intel at 0xfebf4000 irq 29\n", "\t    0-0: Generic Analog (playback)\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Where the OSS emulation's text lists no audio devices (its PCM part not
// loaded) or is missing, the status text is made of ALSA's own lists.
TEST(LinuxConsole, SoundStatusFromAlsasLists) {
    const std::string card = "\t    0: HDA Intel at 0xfebf4000 irq 27\n";
    struct Case {
        const char *what;
        const char *oss;           // nullptr: no such file
        const char *pcm;           // nullptr: no such file
        const char *cards;         // nullptr: as the machine had them
        std::string sound;
    };
    const Case cases[] = {
        {"no OSS emulation", nullptr, "00-00: Generic Analog : Generic Analog : playback 1 : capture 1\n", nullptr,
         alsa_sound(card, "\t    0-0: Generic Analog (playback, capture)\n")},
        {"OSS emulation without its PCM part",
         "Sound Driver:3.8.1a-980706 (ALSA emulation code)\n\nAudio devices: NOT ENABLED IN CONFIG\n",
         "00-00: Generic Analog : Generic Analog : playback 1\n", nullptr,
         alsa_sound(card, "\t    0-0: Generic Analog (playback)\n")},
        {"a card without PCM devices", nullptr, nullptr, nullptr, alsa_sound(card, "\t    None\n")},
        {"a second card, without PCM devices", nullptr, "00-00: Generic Analog : Generic Analog : capture 1\n",
         " 0 [Intel          ]: HDA-Intel - HDA Intel\n                      HDA Intel at 0xfebf4000 irq 27\n"
         " 1 [Dummy          ]: Dummy - Dummy\n                      Dummy 1\n",
         alsa_sound(card + "\t    1: Dummy 1\n", "\t    0-0: Generic Analog (capture)\n")},
        {"no cards", nullptr, nullptr, "--- no soundcards ---\n", "no Sound section"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        copy_console_machine(root, stdvga);
        fs::remove(root / "proc/asound/oss/sndstat");
        fs::remove(root / "proc/asound/pcm");
        if (c.oss) root.write_file("proc/asound/oss/sndstat", c.oss);
        if (c.pcm) root.write_file("proc/asound/pcm", c.pcm);
        if (c.cards) root.write_file("proc/asound/cards", c.cards);
        RunResult r = run_console_roots(root, "kip", {"con"});
        EXPECT_EQ(section(r.out, "Sound"), c.sound);
        EXPECT_EQ(r.status, 0);
    }
}

// Two connected outputs of a card whose mode setting cannot be asked: the
// framebuffer's size is the mode of neither, so no adapter is listed, and a
// debug line says so; each monitor keeps a file of its own although both
// have one maker and product.
TEST(LinuxConsole, ManyOutputsWithoutTheModeSetting) {
    Machine m(stdvga);
    const TempDir &root = m.root;
    const std::string second = stdvga_card + "card0-Virtual-2/";
    root.write_file(second + "status", "connected\n");
    root.write_file(second + "enabled", "enabled\n");
    root.write_file(second + "edid", console_fixture_file(virtio_vga, stdvga_edid_path));
    root.write_file(stdvga_card + "card0-Virtual-3/status", "disconnected\n");
    root.write_file(stdvga_card + "card0-Virtual-3/edid", "");
    fs::create_symlink("../../devices/pci0000:00/0000:00:03.0/drm/card0/card0-Virtual-2",
                       root / "sys/class/drm/card0-Virtual-2");
    fs::create_symlink("../../devices/pci0000:00/0000:00:03.0/drm/card0/card0-Virtual-3",
                       root / "sys/class/drm/card0-Virtual-3");
    RunResult r = m.kip({"-v", "-X", "con"});
    EXPECT_EQ(body(r.out).substr(0, body(r.out).find("    Mouse configuration")),
              "    Graphics display configuration\n"
              "\tFile:          /usr/lib/pixdex/pixscreens\n"
              "\tInfo:          card0.Virtual-1:RHT.1234\n" +
                  qemu_monitor("325", "203") +
              "\tInfo:          card0.Virtual-2:RHT.1234-2\n" +
                  qemu_monitor("487", "274") +
              "\n");
    EXPECT_NE(r.err.find("\nDEBUG: " + root / "dev/dri/card0" +
                         ": not read: No such file or directory: the modes of card0's outputs are not known\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 0);
}

// The EDID and the card's node as a user may find them damaged or odd: a
// base block that does not add up gives the monitor's maker and product
// only; a node that is no device gives no modes; a fact that cannot be read
// is named.
TEST(LinuxConsole, DamagedAndUnreadableFactsAreNamed) {
    Machine m(stdvga);
    const TempDir &root = m.root;
    std::string edid = console_fixture_file(stdvga, stdvga_edid_path);
    edid[22] = static_cast<char>(edid[22] + 1);
    root.write_file(stdvga_card + "card0-Virtual-1/edid", edid);
    root.write_file("dev/dri/card0", "");
    fs::remove(root / "proc/asound/oss/sndstat");
    fs::remove(root / "proc/asound/version");
    root.make_dir("proc/asound/version");
    RunResult r = m.kip({"-X", "con"});
    EXPECT_EQ(section(r.out, "Graphics display", "Mouse"),
              "    Graphics display configuration\n"
              "\tVendor:        Red Hat, Inc.\n"
              "\tModel:         1234\n"
              "\n");
    EXPECT_EQ(section(r.out, "Sound").find("    Sound configuration\n\n\tALSA\n\n\tCard config:\n"), 0u);
    const std::string notes[] = {
        "\nDEBUG: " + root / "dev/dri/card0" + ": not read: Inappropriate ioctl for device: card0-Virtual-1 has the size of the card's framebuffer\n",
        "\nDEBUG: card0-Virtual-1: EDID base block does not add up (checksum byte 0x3a): only its header is read\n",
        "\nDEBUG: " + root / "proc/asound/version" + ": not read: Is a directory\n",
    };
    for (const std::string &note : notes) EXPECT_NE(r.err.find(note), std::string::npos) << note << r.err;
    EXPECT_EQ(r.status, 0);
}

// A console file the machine has is read as it stands; only those it lacks
// are answered from Linux's facts.
TEST(LinuxConsole, FilesOfTheMachineAreReadAsTheyStand) {
    Machine m(stdvga);
    const TempDir &root = m.root;
    root.write_file("files/usr/lib/pixdex/pixcards", "console:acme.vga.c.m\n");
    root.write_file("files/usr/lib/event/ttys", "tty00 ps2\n");
    root.write_file("files/usr/lib/event/devices", "ps2 /dev/kdmouse 1 ps2drv NAME=\"PS/2 mouse\"\n");
    RunResult r = m.kip({"con"});
    EXPECT_EQ(section(r.out, "Graphics card", "Graphics display"),
              "    Graphics card configuration\n"
              "\tconsole\n"
              "\t    Info:      acme vga c m\n"
              "\n");
    EXPECT_EQ(section(r.out, "Graphics display", "Mouse").substr(0, 50),
              "    Graphics display configuration\n\tDescription:  ");
    EXPECT_EQ(section(r.out, "Mouse", "Sound"),
              "    Mouse configuration\n"
              "\n"
              "\ttty00\n"
              "\t    Driver:      ps2drv\n"
              "\t    Description: PS/2 mouse\n"
              "\t    Port:        /dev/kdmouse\n"
              "\n");
    EXPECT_EQ(r.status, 0);
}

// A machine that shows no display, mouse or sound: the report is its header
// alone, and the debug lines are the missing files' only.
TEST(LinuxConsole, NothingConfiguredNothingShown) {
    TempDir root;
    root.make_dir("sys/class/drm");
    root.write_file("proc/bus/input/devices", "");
    root.write_file("proc/asound/cards", "--- no soundcards ---\n");
    RunResult r = run_console_roots(root, "kip", {"-v", "-X", "con"});
    EXPECT_EQ(body(r.out), "");
    EXPECT_EQ(r.err,
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixcards: No such file or directory\n"
              "\nDEBUG: cannot open: /usr/lib/pixdex/pixscreens: No such file or directory\n"
              "\nDEBUG: cannot open: /usr/lib/event/ttys: No such file or directory\n"
              "\nDEBUG: cannot open: /dev/sndstat: No such file or directory\n");
    EXPECT_EQ(r.status, 0);
}

// The capture keeps the files the console report read, produced ones
// included, so its image replays the same report.
TEST(LinuxConsole, CaptureAndReplayAgree) {
    for (const char *machine : {stdvga, virtio_vga, two_outputs}) {
        SCOPED_TRACE(machine);
        Machine m(machine);
        TempDir out;
        const std::string image = out / "image";
        RunResult captured = run_console_roots(m.root, "tavo-capture", {image});
        ASSERT_EQ(captured.status, 0) << captured.err;
        RunResult live = m.kip({"-v", "con"});
        RunResult replayed = run({.program = "kip", .args = {"-v", "con"}, .env = {{"TAVOROOT", image}}});
        EXPECT_EQ(body(replayed.out), body(live.out));
        EXPECT_EQ(replayed.err, live.err);
        EXPECT_NE(body(live.out).find("Graphics card configuration"), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(image + "/usr/lib/pixdex/scrdex/RHT/1234.mon"));
    }
}

// Outputs whose modes the card's mode setting gave: each one's size and
// refresh rate, modes of one size told apart, outputs of one assignment in
// one group, two cards of one make in one adapter file, and an adapter on
// no PCI bus.
TEST(LinuxConsole, ModesSetOnManyOutputs) {
    using platform::DisplayCard;
    using platform::DisplayMode;
    using platform::DisplayOutput;
    std::string edid = console_fixture_file(stdvga, stdvga_edid_path);
    std::vector<uint8_t> monitor(edid.begin(), edid.end());
    std::vector<uint8_t> other = monitor;
    other[12] = 7;   // serial number 7
    other[127] = static_cast<uint8_t>(other[127] - 7);
    auto output = [](const char *name, std::optional<DisplayMode> mode, std::vector<uint8_t> e = {}) {
        return DisplayOutput{name, true, mode, std::move(e)};
    };
    DisplayCard igpu{"card0", "8086", "3e92", 0x8086, 0x3e92, "i915", "Intel Graphics", 32, {}};
    igpu.outputs = {
        output("card0-eDP-1", DisplayMode{1920, 1080, 60, false}, monitor),
        output("card0-HDMI-A-1", DisplayMode{1920, 1080, 60, false}, other),
        output("card0-DP-1", DisplayMode{2560, 1440, 144, false}),
        output("card0-DP-2", DisplayMode{1920, 1080, 144, false}),
        output("card0-DP-3", std::nullopt),
        DisplayOutput{"card0-DP-4", false, DisplayMode{800, 600, 60, false}, {}},
    };
    // Two more of the same make, at depths that tell their 1920x1080 modes apart.
    DisplayCard second{"card1", "8086", "3e92", 0x8086, 0x3e92, "i915", "Intel Graphics", 16, {}};
    second.outputs = {output("card1-VGA-1", DisplayMode{1920, 1080, 60, false})};
    DisplayCard third{"card3", "8086", "3e92", 0x8086, 0x3e92, "i915", "Intel Graphics", 8, {}};
    third.outputs = {output("card3-VGA-1", DisplayMode{1920, 1080, 60, false})};
    DisplayCard simple{"card2", "platform", "simple-framebuffer.0", std::nullopt, std::nullopt, "simple-framebuffer", "", std::nullopt, {}};
    simple.outputs = {output("card2-Unknown-1", DisplayMode{1920, 1080, std::nullopt, true})};
    platform::DisplayNames names;
    names.pci_vendors[0x8086] = "Intel Corporation";
    names.pnp_vendors["RHT"] = "Red Hat, Inc.";
    std::vector<std::string> notes;
    std::map<std::string, std::string> files = platform::display_files({igpu, second, simple, third}, names, notes);
    EXPECT_EQ(notes, std::vector<std::string>{});
    EXPECT_EQ(files["/usr/lib/pixdex/pixcards"],
              "# The display outputs with a mode set (/sys/class/drm)\n"
              "card0-eDP-1:8086.3e92.i915.1920x1080\n"
              "card0-HDMI-A-1:8086.3e92.i915.1920x1080\n"
              "card0-DP-1:8086.3e92.i915.2560x1440\n"
              "card0-DP-2:8086.3e92.i915.1920x1080@144\n"
              "card1-VGA-1:8086.3e92.i915.1920x1080@60\n"
              "card2-Unknown-1:platform.simple-framebuffer_0.simple-framebuffer.1920x1080i\n"
              "card3-VGA-1:8086.3e92.i915.1920x1080-2\n");
    EXPECT_EQ(files["/usr/lib/pixdex/platform/simple-framebuffer_0.pxd"],
              "# card2: the adapter and the modes set on its outputs\n"
              "\n"
              "VENDOR platform \"platform\"\n"
              "MODEL simple-framebuffer_0 \"simple-framebuffer.0\"\n"
              "CLASS simple-framebuffer \"simple-framebuffer\"\n"
              "MODE 1920x1080i \"1920x1080 interlaced\"\n"
              "DATA\n"
              "{\n"
              "    XDRIVER = \"simple-framebuffer\";\n"
              "    PIXWIDTH = 1920;\n"
              "    PIXHEIGHT = 1080;\n"
              "}\n");

    MachineImage image;
    stamp_console(image);
    for (const auto &[path, text] : files) image.write_file(path, text);
    RunResult r = run_console(image, {"-v", "con"});
    EXPECT_EQ(r.out, console_header() +
              "    Graphics card configuration\n"
              "\tFile:     /usr/lib/pixdex/pixcards\n"
              "\n"
              "\tcard0-eDP-1, card0-HDMI-A-1\n"
              "\t    File:      /usr/lib/pixdex/8086/3e92.pxd\n"
              "\t    Vendor:    Intel Corporation\n"
              "\t    Model:     Device 3e92\n"
              "\t    Class:     Intel Graphics\n"
              "\t    Mode:      1920x1080 at 60 Hz\n"
              "\t    X Driver:  i915\n"
              "\t    Visual:    TrueColor\n"
              "\t    Depth:     32\n"
              "\t    Width:     1920\n"
              "\t    Height:    1080\n"
              "\t    Frequency: 60\n"
              "\n"
              "\tcard0-DP-1\n"
              "\t    File:      /usr/lib/pixdex/8086/3e92.pxd\n"
              "\t    Vendor:    Intel Corporation\n"
              "\t    Model:     Device 3e92\n"
              "\t    Class:     Intel Graphics\n"
              "\t    Mode:      2560x1440 at 144 Hz\n"
              "\t    X Driver:  i915\n"
              "\t    Visual:    TrueColor\n"
              "\t    Depth:     32\n"
              "\t    Width:     2560\n"
              "\t    Height:    1440\n"
              "\t    Frequency: 144\n"
              "\n"
              "\tcard0-DP-2\n"
              "\t    File:      /usr/lib/pixdex/8086/3e92.pxd\n"
              "\t    Vendor:    Intel Corporation\n"
              "\t    Model:     Device 3e92\n"
              "\t    Class:     Intel Graphics\n"
              "\t    Mode:      1920x1080 at 144 Hz\n"
              "\t    X Driver:  i915\n"
              "\t    Visual:    TrueColor\n"
              "\t    Depth:     32\n"
              "\t    Width:     1920\n"
              "\t    Height:    1080\n"
              "\t    Frequency: 144\n"
              "\n"
              "\tcard1-VGA-1\n"
              "\t    File:      /usr/lib/pixdex/8086/3e92.pxd\n"
              "\t    Vendor:    Intel Corporation\n"
              "\t    Model:     Device 3e92\n"
              "\t    Class:     Intel Graphics\n"
              "\t    Mode:      1920x1080 at 60 Hz\n"
              "\t    X Driver:  i915\n"
              "\t    Visual:    TrueColor\n"
              "\t    Depth:     16\n"
              "\t    Width:     1920\n"
              "\t    Height:    1080\n"
              "\t    Frequency: 60\n"
              "\n"
              "\tcard2-Unknown-1\n"
              "\t    File:      /usr/lib/pixdex/platform/simple-framebuffer_0.pxd\n"
              "\t    Vendor:    platform\n"
              "\t    Model:     simple-framebuffer.0\n"
              "\t    Class:     simple-framebuffer\n"
              "\t    Mode:      1920x1080 interlaced\n"
              "\t    X Driver:  simple-framebuffer\n"
              "\t    Width:     1920\n"
              "\t    Height:    1080\n"
              "\n"
              "\tcard3-VGA-1\n"
              "\t    File:      /usr/lib/pixdex/8086/3e92.pxd\n"
              "\t    Vendor:    Intel Corporation\n"
              "\t    Model:     Device 3e92\n"
              "\t    Class:     Intel Graphics\n"
              "\t    Mode:      1920x1080 at 60 Hz\n"
              "\t    X Driver:  i915\n"
              "\t    Visual:    PseudoColor\n"
              "\t    Depth:     8\n"
              "\t    Width:     1920\n"
              "\t    Height:    1080\n"
              "\t    Frequency: 60\n"
              "\n"
              "    Graphics display configuration\n"
              "\tFile:          /usr/lib/pixdex/pixscreens\n"
              "\tInfo:          card0.eDP-1:RHT.1234\n" +
                  qemu_monitor("325", "203") +
              "\tInfo:          card0.HDMI-A-1:RHT.1234-2\n" +
                  qemu_monitor("325", "203", ", serial 7") +
              "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}
