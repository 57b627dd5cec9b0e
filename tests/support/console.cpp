// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/console.h"

#include <utility>

namespace tavotest {

// Fills a machine image with the files the console report needs and runs a program against it. The
// stamp and the expected header use the same host name and time, so the header fits only an image
// that has been stamped. The writers put the caller's text at fixed places in the image, and
// run_console then passes that image to the run.
void stamp_console(MachineImage &image) {
    image.machine["hostname"] = console_host;
    image.machine["time"] = console_epoch;
    image.save();
}

std::string console_header() { return header("console", console_host, console_epoch); }

void write_pixcards(const MachineImage &image, std::string_view text) {
    image.write_file("usr/lib/pixdex/pixcards", text);
}

void write_adapter(const MachineImage &image, std::string_view vendor, std::string_view model,
                   std::string_view text) {
    // Paths are given without a leading slash. Vendor "acme" and model "m1" make
    // usr/lib/pixdex/acme/m1.pxd.
    image.write_file("usr/lib/pixdex/" + std::string(vendor) + "/" + std::string(model) + ".pxd", text);
}

void write_pixscreens(const MachineImage &image, std::string_view text) {
    image.write_file("usr/lib/pixdex/pixscreens", text);
}

void write_monitor(const MachineImage &image, std::string_view vendor, std::string_view model,
                   std::string_view text) {
    // Monitors have their own scrdex level, so a vendor of both adapters and monitors gets two
    // separate directories.
    image.write_file("usr/lib/pixdex/scrdex/" + std::string(vendor) + "/" + std::string(model) + ".mon", text);
}

void write_mouse_ttys(const MachineImage &image, std::string_view text) {
    image.write_file("usr/lib/event/ttys", text);
}

void write_mouse_devices(const MachineImage &image, std::string_view text) {
    image.write_file("usr/lib/event/devices", text);
}

void write_sndstat(const MachineImage &image, std::string_view text) { image.write_file("dev/sndstat", text); }

RunResult run_console(const MachineImage &image, std::vector<std::string> args, std::string program) {
    Invocation inv;
    inv.program = std::move(program);
    inv.args = std::move(args);
    // Only the address is kept, which is enough because the run ends before this function returns.
    inv.image = &image;
    return run(inv);
}

}  // namespace tavotest
