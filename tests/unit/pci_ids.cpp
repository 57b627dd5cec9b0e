// SPDX-License-Identifier: GPL-2.0-or-later
// Names from pci.ids: only the IDs asked for are kept, each at its own
// level of the file, and what the syntax does not allow names nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/kernel.h"
#include "platform/linux/pci_ids.h"
#include "support/image.h"
#include "support/special_files.h"

namespace {

// Depth is told by leading tabs: none for a vendor, one for a device, two for a subsystem. After a
// "C " line the same depths mean class, subclass and programming interface. Some numbers appear at
// more than one level on purpose of the checks below: 1000 is a vendor and also a device under
// 1af4, and 1274 is a vendor and also a subsystem vendor.
constexpr std::string_view sample =
    "#\tList of PCI ID's\n"
    "#\n"
    "#\tVersion: 2023.04.10\n"
    "#\tDate:    2023-04-10 03:15:02\n"
    "\n"
    "1000  Broadcom / LSI\n"
    "\t0012  53c895a\n"
    "1274  Ensoniq\n"
    "\t5000  ES1370 [AudioPCI]\n"
    "# a comment between a vendor's devices\n"
    "\t5880  5880B [AudioPCI]\n"
    "\t\t1274 2000  Creative Sound Blaster AudioPCI128\n"
    "1af4  Red Hat, Inc.\n"
    "\t1000  Virtio network device\n"
    "\t\t1af4 0001  Virtio network device\n"
    "8086  Intel Corporation\n"
    "\t1237  440FX - 82441FX PMC [Natoma]\n"
    "\t\t1af4 1100  Qemu virtual machine\n"
    "zzzz  Not a vendor line\n"
    "\t0001  Hung under a line that names nothing\n"
    "C 01  Mass storage controller\n"
    "\t01  IDE interface\n"
    "\t\t80  ISA Compatibility mode-only controller, supports bus mastering\n"
    "\t06  SATA controller\n"
    "\t\t01  AHCI 1.0\n"
    "C 06  Bridge\n"
    "\t00  Host bridge\n"
    "\t04  PCI bridge\n"
    "\t\t00  Normal decode\n";

// The stream reads straight from the memory behind the view, so that memory has to stay valid
// until the call returns. The explicit size means no closing NUL is needed, and the "r" mode means
// the const_cast leads to no write. The unique_ptr closes the stream on every way out.
platform::PciNames parse(std::string_view text, const platform::PciIdsWanted &wanted) {
    std::unique_ptr<FILE, int (*)(FILE *)> stream(fmemopen(const_cast<char *>(text.data()), text.size(), "r"), fclose);
    return platform::parse_pci_ids(stream.get(), wanted);
}

// A missing name becomes text, so a failed comparison prints both sides and no null pointer is
// dereferenced.
std::string name_or_none(const std::string *name) { return name ? *name : "(none)"; }

TEST(PciIds, KeepsTheWantedNamesAtEachLevel) {
    platform::PciIdsWanted wanted;
    // There is no separate request for a vendor: asking for device 8086:1237 is expected to bring
    // the vendor name along too.
    wanted.add_device(0x8086, 0x1237);
    // The four IDs are vendor, device, subsystem vendor and subsystem device. This is the only
    // request that mentions 1af4, so it alone accounts for the "Red Hat, Inc." expected below.
    wanted.add_subsystem(0x8086, 0x1237, 0x1af4, 0x1100);
    wanted.add_device(0x1274, 0x5880);
    wanted.add_subsystem(0x1274, 0x5880, 0x1274, 0x2000);
    // The sample has no vendor 1234, so this request has to end in null lookups.
    wanted.add_device(0x1234, 0x1111);
    // Each code packs three bytes: 0x010180 is class 01, subclass 01, interface 80. The sample has
    // subclass 06 00 but no interface line below it, and it has no class 0c at all.
    wanted.classes = {0x010180, 0x060000, 0x060400, 0x0c0330};
    platform::PciNames names = parse(sample, wanted);

    // The version is taken from a comment line in the header, so lines starting with "#" cannot
    // all be dropped unread.
    EXPECT_EQ(names.version, "2023.04.10");
    EXPECT_EQ(name_or_none(names.vendor(0x8086)), "Intel Corporation");
    EXPECT_EQ(name_or_none(names.vendor(0x1af4)), "Red Hat, Inc.");  // as a subsystem vendor
    EXPECT_EQ(name_or_none(names.device(0x8086, 0x1237)), "440FX - 82441FX PMC [Natoma]");
    EXPECT_EQ(name_or_none(names.subsystem(0x8086, 0x1237, 0x1af4, 0x1100)), "Qemu virtual machine");
    EXPECT_EQ(name_or_none(names.device(0x1274, 0x5880)), "5880B [AudioPCI]");  // past a comment
    EXPECT_EQ(name_or_none(names.subsystem(0x1274, 0x5880, 0x1274, 0x2000)), "Creative Sound Blaster AudioPCI128");
    EXPECT_EQ(name_or_none(names.class_name(0x01)), "Mass storage controller");
    EXPECT_EQ(name_or_none(names.subclass_name(0x01, 0x01)), "IDE interface");
    EXPECT_EQ(name_or_none(names.prog_if_name(0x01, 0x01, 0x80)),
              "ISA Compatibility mode-only controller, supports bus mastering");
    // Subclasses 04 and 00 both hang under class 06, so a lookup has to match the pair and not the
    // last byte alone.
    EXPECT_EQ(name_or_none(names.subclass_name(0x06, 0x04)), "PCI bridge");
    EXPECT_EQ(name_or_none(names.prog_if_name(0x06, 0x04, 0x00)), "Normal decode");
    EXPECT_EQ(name_or_none(names.subclass_name(0x06, 0x00)), "Host bridge");
    EXPECT_EQ(name_or_none(names.class_name(0x0c)), "(none)");  // a class the file lacks

    // An ID the file lacks, and names nobody asked for, are not there.
    EXPECT_EQ(names.vendor(0x1234), nullptr);
    EXPECT_EQ(names.device(0x1234, 0x1111), nullptr);
    // Vendor 1000 is in the sample but was not requested.
    EXPECT_EQ(names.vendor(0x1000), nullptr);
    // Device 5000 sits under a wanted vendor, just before the wanted 5880. Wanting one device must
    // not keep its neighbours.
    EXPECT_EQ(names.device(0x1274, 0x5000), nullptr);
    // Class 01 is wanted through 0x010180 only, so its other subclass, 06, and the interface below
    // that are left out.
    EXPECT_EQ(names.subclass_name(0x01, 0x06), nullptr);
    EXPECT_EQ(names.prog_if_name(0x01, 0x06, 0x01), nullptr);
}

TEST(PciIds, LinesOutsideTheSyntaxNameNothing) {
    struct Case {
        const char *what;
        std::string_view text;
    };
    // Each text spoils one thing, and the device or subsystem line that follows must then hang
    // under nothing. With "808  Intel", for example, the ID has three digits instead of four, so
    // there is no vendor for 1237 to belong to.
    const Case cases[] = {
        {"one blank before the name", "8086 Intel\n\t1237  PMC\n"},
        {"a short ID", "808  Intel\n\t1237  PMC\n"},
        {"a device under a vendor line that names nothing", "zzzz  Nothing\n\t1237  PMC\n"},
        {"a device line with one blank", "8086  Intel\n\t1237 PMC\n"},
        {"a vendor whose name is empty", "8086  \n\t1237  PMC\n"},
        {"a subsystem under no device", "8086  Intel\n\t\t1af4 1100  Orphan\n"},
    };
    // The same IDs are wanted in every case, so a null result comes from the syntax and not from a
    // missing request.
    platform::PciIdsWanted wanted;
    wanted.add_device(0x8086, 0x1237);
    wanted.add_subsystem(0x8086, 0x1237, 0x1af4, 0x1100);
    for (const Case &c : cases) {
        platform::PciNames names = parse(c.text, wanted);
        EXPECT_EQ(names.device(0x8086, 0x1237), nullptr) << c.what;
        // Only the last case contains a subsystem line; in the others this lookup has nothing to
        // find.
        EXPECT_EQ(names.subsystem(0x8086, 0x1237, 0x1af4, 0x1100), nullptr) << c.what;
    }
    // A name may hold what looks like syntax: brackets, equals signs, two blanks.
    platform::PciNames odd = parse("8086  A = B  [C]\n\t1237  x\n", wanted);
    // Only the first two blanks separate ID and name. The later pair in "B  [C]" belongs to the
    // name and is kept.
    EXPECT_EQ(name_or_none(odd.vendor(0x8086)), "A = B  [C]");
}

TEST(PciIds, TheFirstReadableFileOfHwdataOrMisc) {
    tavotest::TempDir root;
    platform::PciIdsWanted wanted;
    wanted.add_device(0x8086, 0x1237);
    // Declared after the temporary directory, so it is destroyed first and the roots are reset
    // before the directory goes. The destructor also covers the early return that ASSERT_TRUE
    // makes on failure.
    struct Roots {
        explicit Roots(const std::string &files) { platform::set_linux_roots_for_tests({"/sys", "/proc", files}); }
        ~Roots() { platform::set_linux_roots_for_tests({}); }
    } roots(root.path());

    platform::PciNames none = platform::read_pci_ids(wanted);
    EXPECT_EQ(none.source, "");
    EXPECT_EQ(none.vendor(0x8086), nullptr);

    root.write_file("usr/share/misc/pci.ids", "#\tVersion: 1\n8086  Misc Intel\n");
    // The source is reported without the test root in front, although the file read lies inside
    // the temporary directory.
    EXPECT_EQ(platform::read_pci_ids(wanted).source, "/usr/share/misc/pci.ids");
    // A directory where the first file should be is passed over.
    root.make_dir("usr/share/hwdata/pci.ids");
    EXPECT_EQ(platform::read_pci_ids(wanted).source, "/usr/share/misc/pci.ids");
    // So are a FIFO, which would hold the listing up for good, and a device.
    std::filesystem::remove(root / "usr/share/hwdata/pci.ids");
    // This has to be an ASSERT: if the FIFO were not created, the first path would simply be
    // missing and the check below would pass without testing anything.
    ASSERT_TRUE(tavotest::make_special(root / "usr/share/hwdata/pci.ids", tavotest::Kind::fifo));
    // Opening a FIFO for reading normally blocks until a writer appears, so the read runs under a
    // limit of 5. Nothing is wanted here, yet the source must still be filled in.
    auto misc_within_seconds = [] {
        return tavotest::returned_within(5, [] { return platform::read_pci_ids({}).source == "/usr/share/misc/pci.ids"; });
    };
    EXPECT_EQ(misc_within_seconds(), 1);
    // The path must be free again, because create_symlink throws when something already exists
    // there.
    std::filesystem::remove(root / "usr/share/hwdata/pci.ids");
    // Reading /dev/zero never reaches an end, so a reader that did not pass over it would not come
    // back.
    std::filesystem::create_symlink("/dev/zero", root / "usr/share/hwdata/pci.ids");
    EXPECT_EQ(misc_within_seconds(), 1);
}

TEST(PciIds, HwdataComesFirst) {
    tavotest::TempDir root;
    platform::PciIdsWanted wanted;
    wanted.add_device(0x8086, 0x1237);
    platform::set_linux_roots_for_tests({"/sys", "/proc", root.path()});
    root.write_file("usr/share/misc/pci.ids", "8086  Misc Intel\n");
    // The two files differ in vendor name, and only this one has a version, so the checks show
    // which one was read.
    root.write_file("usr/share/hwdata/pci.ids", "#\tVersion: 2\n8086  Hwdata Intel\n");
    platform::PciNames names = platform::read_pci_ids(wanted);
    // The names are already read, so the roots can go back before the checks run.
    platform::set_linux_roots_for_tests({});
    EXPECT_EQ(names.source, "/usr/share/hwdata/pci.ids");
    EXPECT_EQ(names.version, "2");
    EXPECT_EQ(name_or_none(names.vendor(0x8086)), "Hwdata Intel");
}

}  // namespace
