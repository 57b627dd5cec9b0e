// SPDX-License-Identifier: GPL-2.0-or-later
// The directory a machine image is written to. The image is written below
// a temporary name beside it and takes its name only once complete, so
// that no half-written image ever stands at its name; a run that ends
// early takes the temporary away.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace capture {

// Checks that dir may become the image (missing, or an empty directory)
// and makes the temporary beside it; a refusal ends the run.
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

// Gives the temporary the image's name: the image is complete.
void complete_image();

}  // namespace capture
