// SPDX-License-Identifier: GPL-2.0-or-later
// Test support for the console's answers on Linux: the kernel's file
// systems of two QEMU PCs as Linux showed them (tests/fixtures/linux-console,
// copied from the machines with their symbolic links: the DRM outputs and
// EDIDs, the framebuffer, the input devices, the ALSA cards), and the name
// databases the answers read.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/image.h"

namespace tavotest::linux_pc {

// "qemu-pc-stdvga": std VGA (1234:1111, bochs-drm) with an EDID and a
// 1280x800 mode, a USB tablet and mouse on xHCI and a PS/2 mouse, Intel HDA
// with a duplex codec. "qemu-pc-virtio-vga": virtio VGA (1af4:1050) at
// 1920x1080, the USB mouse and tablet on UHCI, a PS/2 mouse, HDA with an
// output codec. Both with the kernel's OSS emulation loaded.
// "qemu-pc-virtio-two-outputs": virtio VGA with a second output, not
// connected, at 1600x900; two USB mice and a tablet on xHCI and a PS/2
// mouse; HDA with an output codec, no OSS emulation of its PCM devices.
inline constexpr char stdvga[] = "qemu-pc-stdvga";
inline constexpr char virtio_vga[] = "qemu-pc-virtio-vga";
inline constexpr char two_outputs[] = "qemu-pc-virtio-two-outputs";

// Copies a machine's tree below root (sys, proc), links as links.
void copy_console_machine(const TempDir &root, std::string_view machine);
// A file of a machine's tree, as bytes.
std::string console_fixture_file(std::string_view machine, std::string_view relative);

// Where the EDID of the machines' one output lies in their trees.
inline constexpr char stdvga_edid_path[] = "sys/devices/pci0000:00/0000:00:03.0/drm/card0/card0-Virtual-1/edid";

// Small pci.ids and pnp.ids below root/files (the test root of the other
// files Linux's answers read), naming the machines' adapters and makers.
void write_console_names(const TempDir &root);

// run_with_roots with the other files read below root/files.
RunResult run_console_roots(const TempDir &root, std::string_view name, const std::vector<std::string> &args);

}  // namespace tavotest::linux_pc
