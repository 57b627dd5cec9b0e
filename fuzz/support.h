// SPDX-License-Identifier: GPL-2.0-or-later
// Shared pieces of the fuzz targets: a scratch machine image reused across
// inputs, the reset of the program's lazily kept state, and the ways one
// input is cut into the several files or memory areas a report reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The scratch image's root, created on first use and emptied by reset_image().
const std::string &image_root();
// Removes every file of the scratch image and writes machine.json.
void reset_image(std::string_view machine_json = "{}");
// Writes a file below the image root ("dev/mem", "usr/lib/tavo/eisa.cfg").
void write_image_file(std::string_view relative, const uint8_t *data, size_t size, uint64_t offset = 0);
void write_image_file(std::string_view relative, std::string_view text);
// Selects the scratch image as the machine and forgets what earlier inputs opened.
void use_image();
// Forgets what earlier inputs opened: the memory devices, the kernel
// symbol answers, the blank buffer.
void reset_program_state();
// Forgets what the reports keep from one run to the next (the Plug-and-Play
// driver, the MP buses, the EISA signature, the device database, the mice).
void reset_reports();
// The bytes as two-digit hexadecimal numbers separated by blanks, the form
// of a resource tag in machine.json.
std::string hex(std::span<const uint8_t> bytes);
// A stream that discards what the reports write.
FILE *sink();

// Options an input may switch on with a leading line: "-v\n", "-X\n" or
// "-vX\n" (verbose, debug). The rest of the input is returned.
std::string_view take_options(std::string_view input);

// The pieces of a text input separated by lines holding only "%%".
// Missing pieces are empty; a piece that is exactly "!" stands for an absent file.
std::vector<std::string_view> split_files(std::string_view input, size_t count);
// Writes a piece as a file, unless it stands for an absent file.
void write_piece(std::string_view relative, std::string_view piece);

// Physical memory as records: a 32-bit little-endian address, a 16-bit
// little-endian length, then that many bytes (cut at the end of the input).
// Writes them into dev/mem; returns false when the input holds none.
bool write_memory_records(std::span<const uint8_t> input);

}  // namespace fuzz
