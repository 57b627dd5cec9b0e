// Shared pieces of the fuzz targets: a scratch machine image reused across
// inputs, and the reset of the program's lazily kept state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace fuzz {

// The scratch image's root, created on first use and emptied by reset_image().
const std::string &image_root();
// Removes every file of the scratch image and writes machine.json.
void reset_image(std::string_view machine_json = "{}");
// Writes a file below the image root ("dev/mem", "usr/lib/tavo/eisa.cfg").
void write_image_file(std::string_view relative, const uint8_t *data, size_t size, uint64_t offset = 0);
// Selects the scratch image as the machine and forgets what earlier inputs opened.
void use_image();
// A stream that discards what the reports write.
FILE *sink();

}  // namespace fuzz
