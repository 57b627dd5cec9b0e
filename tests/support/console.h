// SPDX-License-Identifier: GPL-2.0-or-later
// Test support for the console report: writers of the graphics description
// database, the input-event files and the sound status text into a machine
// image; the report's own helpers come with reports/con.h and con_text.h.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "reports/con.h"
#include "reports/con_text.h"
#include "support/image.h"

namespace tavotest {

// The host name and clock every console image carries.
inline constexpr char console_host[] = "konsole";
inline constexpr long long console_epoch = 932564522;  // Wed Jul 21 13:42:02 1999

// An image with the host name and clock set and machine.json saved.
void stamp_console(MachineImage &image);
// The report header of such an image.
std::string console_header();

// /usr/lib/pixdex/pixcards and /usr/lib/pixdex/<vendor>/<model>.pxd
void write_pixcards(const MachineImage &image, std::string_view text);
void write_adapter(const MachineImage &image, std::string_view vendor, std::string_view model,
                   std::string_view text);
// /usr/lib/pixdex/pixscreens and /usr/lib/pixdex/scrdex/<vendor>/<model>.mon
void write_pixscreens(const MachineImage &image, std::string_view text);
void write_monitor(const MachineImage &image, std::string_view vendor, std::string_view model,
                   std::string_view text);
// /usr/lib/event/ttys and /usr/lib/event/devices
void write_mouse_ttys(const MachineImage &image, std::string_view text);
void write_mouse_devices(const MachineImage &image, std::string_view text);
// /dev/sndstat
void write_sndstat(const MachineImage &image, std::string_view text);

// Runs program (kip by default) with args against the image.
RunResult run_console(const MachineImage &image, std::vector<std::string> args, std::string program = "kip");

}  // namespace tavotest
