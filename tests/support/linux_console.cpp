// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/linux_console.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/linux_sysfs.h"

namespace fs = std::filesystem;

namespace tavotest::linux_pc {

namespace {
// Lays a recorded machine tree and small name databases into a temporary root, then runs the
// program against them. The copying and writing come before the run, which adds only the location
// of root/files and leaves the rest to run_with_roots().
fs::path fixture_dir(std::string_view machine) {
    return fs::path(TAVO_SOURCE_DIR) / "tests/fixtures/linux-console" / std::string(machine);
}
}  // namespace

void copy_console_machine(const TempDir &root, std::string_view machine) {
    // Following the links instead would replace them with copies of their targets and lose the
    // shape of sysfs.
    fs::copy(fixture_dir(machine), root.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::string console_fixture_file(std::string_view machine, std::string_view relative) {
    // A missing file gives an empty string here, not an error.
    std::ifstream in(fixture_dir(machine) / std::string(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_console_names(const TempDir &root) {
    // A line starting with a tab names a device of the vendor line above it, so the tabs matter.
    root.write_file("files/usr/share/hwdata/pci.ids",
                    "# Version: 2026.01.01\n"
                    "1234  Technical Corp.\n"
                    "\t1111  QEMU Virtual Video Controller\n"
                    "1af4  Red Hat, Inc.\n"
                    "\t1050  Virtio 1.0 GPU\n");
    root.write_file("files/usr/share/hwdata/pnp.ids", "DEL\tDell Inc.\nRHT\tRed Hat, Inc.\n");
}

RunResult run_console_roots(const TempDir &root, std::string_view name, const std::vector<std::string> &args) {
    return run_with_roots(root, name, args, {{"TAVOTEST_FILES", root / "files"}});
}

}  // namespace tavotest::linux_pc
