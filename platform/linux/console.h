// SPDX-License-Identifier: GPL-2.0-or-later
// The console's configuration files on a Linux machine. Linux keeps no
// graphics description database, input-event files or sound status device;
// it knows instead what it has configured: the mode set on each display
// output and the monitor's EDID (display), the mice of the input layer
// (input), the sound cards of ALSA (sound). A console file that the machine
// lacks is written from those facts, in the file's own syntax, so that the
// console report reads it like any other; a file the machine has is read
// as it stands.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/kernel.h"

namespace platform {

// Produced files by absolute path, and their text.
using ConsoleFiles = std::map<std::string, std::string>;

// Each source's files, from the kernel's file systems below roots; what it
// could not read or had to leave out goes to notes.
ConsoleFiles display_console_files(const LinuxRoots &roots, std::vector<std::string> &notes);
ConsoleFiles input_console_files(const LinuxRoots &roots, std::vector<std::string> &notes);
ConsoleFiles sound_console_files(const LinuxRoots &roots, std::vector<std::string> &notes);

// Whether path is one the console's files live at (below /usr/lib/pixdex
// or /usr/lib/event, or /dev/sndstat).
bool is_console_file(const char *path);

// Opens one of the console's files for the live machine's file door: the
// machine's own file (below the test root of other files, if set), or, when
// the machine has none and mode only reads, the file Linux's facts give,
// produced once for the run; nullptr with errno set otherwise. Notes of the
// production are kept for the caller of the door (platform/notes.h).
FILE *open_console_file(const char *path, const char *mode);

// ---- Shared by the sources

// text as one word of a configuration file: white space, '.', ':', '"'
// and control characters become '_'; at most 63 characters; "-" for none.
std::string console_word(std::string_view text);
// text for inside double quotes: '"' becomes '\'', control characters '?',
// at most limit characters.
std::string console_quoted(std::string_view text, size_t limit = 120);

// The text of a kernel file (kernel_file_limit bytes at most); nullopt when
// it cannot be read, with a note of the reason unless it simply does not
// exist.
std::optional<std::string> read_console_fact(const std::string &path, std::vector<std::string> &notes);

// Whether name is the prefix and a number, of no more digits than a
// kernel's ("event3", "card0", "fb1").
bool numbered_name(std::string_view name, std::string_view prefix);

// Order of kernel names in which numbers count as numbers ("card2" before "card10").
bool natural_less(std::string_view a, std::string_view b);

}  // namespace platform
