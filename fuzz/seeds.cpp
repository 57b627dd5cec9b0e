// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpus of every fuzz target into a directory, one
// subdirectory per target, from the pieces of the test suite's rich machine
// image: the same firmware, resource data and text files the end-to-end
// tests run on. The regression inputs of fuzz/corpus/ come on top.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/kernel_image.h"
#include "support/linux_sysfs.h"
#include "support/rich_image.h"

namespace fs = std::filesystem;
using tavotest::Bytes;
using tavotest::rich::Region;

namespace {

fs::path out_dir;

void seed(const std::string &target, const std::string &name, const std::string &content) {
    fs::create_directories(out_dir / target);
    std::ofstream f(out_dir / target / name, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string text_of(const std::string &path) {
    for (const auto &f : tavotest::rich::text_files())
        if (f.path == path) return f.text;
    return {};
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// A region as memory records, leaving out runs of 32 or more zero bytes.
void append_records(std::string &out, const Region &r) {
    const Bytes &b = r.bytes;
    size_t i = 0;
    while (i < b.size()) {
        while (i < b.size() && b[i] == 0) ++i;
        if (i == b.size()) break;
        size_t end = i, zeros = 0;
        while (end < b.size() && zeros < 32 && end - i < 0xFFFF) {
            zeros = b[end] == 0 ? zeros + 1 : 0;
            ++end;
        }
        end -= zeros;
        uint32_t address = r.address + static_cast<uint32_t>(i);
        size_t length = end - i;
        const char head[6] = {static_cast<char>(address), static_cast<char>(address >> 8),
                              static_cast<char>(address >> 16), static_cast<char>(address >> 24),
                              static_cast<char>(length), static_cast<char>(length >> 8)};
        out.append(head, sizeof head);
        out.append(reinterpret_cast<const char *>(b.data() + i), length);
        i = end;
    }
}

std::string records(const std::vector<Region> &regions) {
    std::string out;
    for (const Region &r : regions) append_records(out, r);
    return out;
}

// The rich image's machine.json.
const nlohmann::json &image_json() {
    static const nlohmann::json j = [] {
        tavotest::MachineImage image;
        tavotest::rich::build(image);
        return image.machine;
    }();
    return j;
}

// A machine.json number: an integer, or a text of hexadecimal with 0x.
uint32_t number(const nlohmann::json &v) {
    return v.is_string() ? static_cast<uint32_t>(std::stoul(v.get<std::string>(), nullptr, 16)) : v.get<uint32_t>();
}

void append_word(std::string &out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>(v >> (8 * k));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s directory\n", argv[0]);
        return 2;
    }
    out_dir = argv[1];
    auto regions = tavotest::rich::firmware_regions();

    // Physical memory: each scan's own areas, and the whole first megabyte.
    std::vector<Region> mp, rom, bios;
    for (const Region &r : regions) (r.address < 0xC0000 ? mp : rom).push_back(r);
    for (const Region &r : regions)
        if (r.address >= 0xE0000) bios.push_back(r);
    for (const char *options : {"", "-v\n"}) {
        std::string tag = *options ? "-verbose" : "";
        seed("fuzz_mp_scan", "rich" + tag, options + records(mp));
        seed("fuzz_rom_scan", "rich" + tag, options + records(rom));
        seed("fuzz_rom_scan", "all" + tag, options + records(regions));
    }
    seed("fuzz_pnp_bios", "rich", records(bios));

    // Resource data of every node, with the registers of its first device.
    const uint8_t regs[] = {0x02, 0x20, 0x00, 0x00, 0x05, 0x02, 0x00, 0x00, 0x01, 0x04};
    int n = 0;
    for (const auto &tags : tavotest::rich::pnp_node_tags()) {
        std::string data(1, static_cast<char>(0x40));
        std::string r(0x40, '\0');
        for (size_t i = 0; i < sizeof regs; ++i) r[0x20 + i + 0x10] = static_cast<char>(regs[i]);
        data += r;
        for (const Bytes &t : tags) data.append(reinterpret_cast<const char *>(t.data()), t.size());
        seed("fuzz_pnp_resources", "node" + std::to_string(++n), data);
        seed("fuzz_pnp_resources", "node" + std::to_string(n) + "-verbose", "-vX\n" + data);
    }

    // The whole driver: a BIOS bus of the rich image's three nodes, with a
    // node size that gives small and large buffers.
    const uint8_t ids[3][4] = {{0x0e, 0x8c, 0x00, 0x31}, {0x41, 0xd0, 0x0c, 0x02}, {0x41, 0xd0, 0x05, 0x01}};
    for (uint32_t node_size : {120u, 5u, 0u, 0xFFFFFFF0u}) {
        std::string driver = {1, static_cast<char>(node_size), static_cast<char>(node_size >> 8),
                              static_cast<char>(node_size >> 16), static_cast<char>(node_size >> 24), 3};
        int k = 0;
        for (const auto &tags : tavotest::rich::pnp_node_tags()) {
            std::string data;
            for (const Bytes &t : tags) data.append(reinterpret_cast<const char *>(t.data()), t.size());
            driver.append(reinterpret_cast<const char *>(ids[k++]), 4);
            driver += static_cast<char>(data.size());
            driver += static_cast<char>(data.size() >> 8);
            driver += data;
        }
        seed("fuzz_isa_report", "rich-" + std::to_string(node_size), driver);
        if (node_size == 120) seed("fuzz_isa_report", "rich-verbose", "-v\n" + driver);
    }

    // Processors: the rich image's four, as the cpu target reads them.
    {
        const auto &cpus = image_json()["cpus"];
        std::string in(1, static_cast<char>(cpus.size()));
        for (const auto &cpu : cpus) {
            for (const char *leaf : {"0", "1", "2"})
                for (const auto &reg : cpu["cpuid"][leaf]) append_word(in, number(reg));
            append_word(in, cpu.value("tsc_hz", 0u));
        }
        seed("fuzz_cpu_report", "rich", in);
        seed("fuzz_cpu_report", "rich-verbose", "-v\n" + in);
    }

    // What Linux showed of real machines' Plug-and-Play devices.
    const std::pair<const char *, const std::vector<tavotest::linux_pc::PnpDevice> *> machines[] = {
        {"seabios", &tavotest::linux_pc::seabios_pc},
        {"microvm", &tavotest::linux_pc::microvm},
        {"options", &tavotest::linux_pc::options_example},
    };
    for (const auto &[machine, devices] : machines) {
        for (const tavotest::linux_pc::PnpDevice &d : *devices) {
            std::string name = std::string(machine) + "-" + std::string(d.name).replace(2, 1, "_");
            seed("fuzz_linux_pnp", name,
                 std::string(d.id) + "%%\n" + (d.options.empty() ? "\n" : std::string(d.options)) + "%%\n" +
                     std::string(d.resources));
        }
    }

    // What Linux showed of three PCs' monitors and input devices.
    for (const char *machine : {"qemu-pc-stdvga", "qemu-pc-virtio-vga", "qemu-pc-virtio-two-outputs"}) {
        const std::string tree = std::string(TAVO_SOURCE_DIR) + "/tests/fixtures/linux-console/" + machine + "/";
        std::ifstream edid_file(tree + "sys/devices/pci0000:00/0000:00:03.0/drm/card0/card0-Virtual-1/edid",
                                std::ios::binary);
        const std::string edid(std::istreambuf_iterator<char>(edid_file), {});
        seed("fuzz_edid", machine, edid);
        seed("fuzz_edid", std::string(machine) + "-base", edid.substr(0, 128));
        std::ifstream devices_file(tree + "proc/bus/input/devices");
        const std::string devices(std::istreambuf_iterator<char>(devices_file), {});
        seed("fuzz_input_devices", machine, std::string(1, '\0') + devices);
        seed("fuzz_input_devices", std::string(machine) + "-32", "\x01" + devices);
    }

    std::string cfg = text_of("usr/lib/tavo/eisa.cfg");
    seed("fuzz_eisa_cfg", "rich", cfg);
    seed("fuzz_eisa_cfg", "rich-debug", "-X\n" + cfg);

    // The console files, with the adapter and monitor named where the
    // target keeps their description files.
    std::string console = replace_all(text_of("usr/lib/pixdex/pixcards"), "s3.trio64", "v.m") + "%%\n" +
                          replace_all(replace_all(text_of("usr/lib/pixdex/s3/trio64.pxd"), "VENDOR s3", "VENDOR v"),
                                      "MODEL trio64", "MODEL m") +
                          "%%\n" + replace_all(text_of("usr/lib/pixdex/pixscreens"), "nec.ms17", "mv.mm") + "%%\n" +
                          text_of("usr/lib/pixdex/scrdex/nec/ms17.mon") + "%%\n" + text_of("usr/lib/event/ttys") +
                          "%%\n" + text_of("usr/lib/event/devices") + "%%\n" + text_of("dev/sndstat");
    seed("fuzz_console", "rich", console);
    seed("fuzz_console", "rich-verbose", "-vX\n" + console);

    tavotest::MachineImage image;
    tavotest::rich::build(image);
    std::ifstream unix_file(image / "unix", std::ios::binary);
    seed("fuzz_kernel_image", "rich", std::string(std::istreambuf_iterator<char>(unix_file), {}));
    tavotest::write_kernel_image(image / "unix64", {{"mpswp", 0x3000}, {"PnP_BIOS_entry", 0x3010}}, true);
    std::ifstream unix64(image / "unix64", std::ios::binary);
    seed("fuzz_kernel_image", "elf64", std::string(std::istreambuf_iterator<char>(unix64), {}));
    std::ifstream json(image / "machine.json");
    seed("fuzz_machine_json", "rich", std::string(std::istreambuf_iterator<char>(json), {}));
    // What a capture adds: notes of the counts and the driver, a command never started.
    image.machine["memory"]["notes"] = {"Cannot read /sys/firmware/memmap/2/type: Is a directory"};
    image.machine["pnp"]["notes"] = {"00:00: irq 26 left out of the resource data: interrupts above 15 do not fit"};
    image.machine["commands"] = {{"psrinfo", {{"started", false}}}, {"psrinfo -v", {{"stdout", "0\n"}, {"status", 0}}}};
    seed("fuzz_machine_json", "captured", image.machine.dump(1));

    // The front end: a name byte, then words separated by NUL bytes.
    struct Command {
        const char *name;
        char program;  // 0 tavo, 1 kip, 2 quoddle, 3 hasit; 8: the pager fails
        std::vector<std::string> words;
    };
    const Command commands[] = {
        {"tavo-verbose", 0, {"-v"}},
        {"tavo-reports", 0, {"-r", "cpu", "-r", "isa", "-r", "pcmcia"}},
        {"tavo-silent", 0, {"-s", "-r", "eisa", "-r", "mp"}},
        {"kip-debug", 1, {"-X", "-v", "-l", "/usr/lib/tavo", "-n", "/unix", "isa", "mp", "bus", "cfg"}},
        {"quoddle-pager", 2 | 8, {"-m", "-v"}},
        {"hasit-verbose", 3, {"-v", "cpu", "eisa", "pci"}},
        {"kip-help", 1, {"-p", "less", "-h"}},
    };
    for (const Command &c : commands) {
        std::string in(1, c.program);
        for (const std::string &w : c.words) in += w + std::string(1, '\0');
        seed("fuzz_front", c.name, in);
    }

    // Image paths: entries (kind, parent, name, and for a link its target),
    // then a byte with its top bit set, then paths to open.
    const std::string tree = std::string("\0\0\0\2", 4) +         // /dev
                             std::string("\0\3\1\3", 4) +         // /dev/mem: a kernel image
                             std::string("\0\4\0\4\1\x30", 6) + // /unix -> /dev/mem
                             std::string("\0\4\0\0\2\x1e", 6) + // /a -> outside/..
                             std::string("\0\2\0\1", 4) +         // /b: a FIFO
                             "\x80";
    seed("fuzz_image_paths", "links", tree + std::string("\0\0\x20\1\x08\0\x8a\x06\x06\x20\0\x09\0\x0a", 14));
    return 0;
}
