// SPDX-License-Identifier: GPL-2.0-or-later
// The directory a machine image is written to. The image is written below
// a temporary name beside it and takes its name only once complete, so
// that no half-written image ever stands at its name; a run that ends
// early takes the temporary away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace capture {

// Checks that dir may become the image (missing, or an empty directory that
// another may replace) and makes the temporary beside it; a refusal ends
// the run. From then on INT, TERM and HUP take the temporary away and end
// the run by the same signal.
void prepare_directory(const std::string &dir);
// The image's name, as the messages give it.
const std::string &image_name();

// A piece of a file: bytes at an offset.
struct Piece {
    uint64_t offset;
    const void *data;
    size_t size;
};

// Writes a file of the image ("/dev/mem" or "dev/mem"), each piece at its
// offset; holes stay sparse. A write that fails ends the run.
void write_image_file(const std::string &path, const std::vector<Piece> &pieces);
void write_image_file(const std::string &path, const std::string &text);
// Memory read by address, as a flat file.
void write_memory_file(const std::string &path, const std::map<uint32_t, std::vector<uint8_t>> &reads);

// A directory of the image, its parents made as needed.
void make_image_directory(const std::string &path);

// What a copy of a file into the image came to.
struct Copied {
    bool opened = false;
    int error = 0;       // the errno of a failed open, or of the read that ended the copy
    uint64_t bytes = 0;  // the bytes read and written
};
// Copies the machine's file (opened through the doors) into the image at
// path, in blocks, without holding it in memory; runs of zeros stay holes.
// A read that fails ends the copy with what was read before it.
Copied copy_into_image(const std::string &path, const std::string &machine_path);

// Gives the temporary the image's name: the image is complete.
void complete_image();

}  // namespace capture
