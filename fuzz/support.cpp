// SPDX-License-Identifier: GPL-2.0-or-later
#include "support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/hardware.h"
#include "common/kernel_symbols.h"
#include "common/output.h"
#include "common/settings.h"
#include "data/eisa_data.h"
#include "platform/platform.h"
#include "reports/con.h"
#include "reports/eisa.h"
#include "reports/isa.h"
#include "reports/mp.h"
#include "reports/pnp_resources.h"

namespace fuzz {

// Keeps one scratch directory per process that stands for a whole machine and turns fuzz input
// into files below it. A target empties it with reset_image(), writes its pieces or memory
// records, then calls use_image(), which opens the directory as the backend and parses
// machine.json. That order matters: reset_image() deletes whatever was written before it. A
// failure to make, write or select the image aborts the process.
const std::string &image_root() {
    // Never destroyed, so that the clean-up at exit can still name it.
    static const std::string *root = [] {
        // Memory-backed where there is such a file system: each input rewrites the image.
        char shm_pattern[] = "/dev/shm/tavo-fuzz-XXXXXX", tmp_pattern[] = "/tmp/tavo-fuzz-XXXXXX";
        const char *made = mkdtemp(shm_pattern);
        if (!made) made = mkdtemp(tmp_pattern);
        if (!made) abort();
        // Gone when the fuzzer ends its run; a crash leaves it for a look.
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(image_root(), ec);
        });
        return new std::string(made);
    }();
    return *root;
}

void reset_image(std::string_view machine_json) {
    std::error_code ec;
    // Only the entries go, not the root itself, so the path handed out by image_root() stays valid
    // from input to input.
    for (const auto &entry : std::filesystem::directory_iterator(image_root(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    write_image_file("machine.json", reinterpret_cast<const uint8_t *>(machine_json.data()), machine_json.size());
}

void write_image_file(std::string_view relative, const uint8_t *data, size_t size, uint64_t offset) {
    std::filesystem::path path = image_root() + "/" + std::string(relative);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // No O_TRUNC: the memory records of one input all go into the same dev/mem at different
    // offsets, and each must leave the earlier ones in place. A shorter rewrite therefore keeps
    // the old tail unless reset_image() ran before.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) abort();
    // With size 0 the file is still created, but empty. Writing past the end leaves a gap that
    // reads as zeros.
    if (size && pwrite(fd, data, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) abort();
    ::close(fd);
}

void write_image_file(std::string_view relative, std::string_view text) {
    write_image_file(relative, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

void use_image() {
    if (!platform::try_select_backend(image_root().c_str()).empty()) abort();
    reset_program_state();
}

void reset_program_state() {
    reset_output_state();
    reset_hardware_state();
    reset_kernel_symbols_state();
}

void reset_reports() {
    reset_isa_state();
    reset_mp_state();
    reset_eisa_signature();
    reset_eisa_data();
    reset_decoder();
    console::reset_mouse_cache();
}

std::string hex(std::span<const uint8_t> bytes) {
    std::string text;
    // Exactly a blank, two digits and the terminating NUL.
    char b[4];
    for (uint8_t v : bytes) {
        snprintf(b, sizeof b, "%s%02x", text.empty() ? "" : " ", v);
        text += b;
    }
    return text;
}

FILE *sink() {
    static FILE *stream = fopen("/dev/null", "w");
    return stream;
}

std::string_view take_options(std::string_view input) {
    verbose = 0;
    debug = 0;
    if (input.size() >= 3 && input[0] == '-') {
        size_t end = input.find('\n');
        // "-vX\n" has its newline at 3: the letters are the two characters from 1, and four
        // characters are removed. Unknown letters are ignored, but their line is still taken off;
        // a longer first line stays in the input.
        if (end != std::string_view::npos && end <= 4) {
            for (char c : input.substr(1, end - 1)) {
                if (c == 'v') verbose = 1;
                if (c == 'X') debug = 1;
            }
            input.remove_prefix(end + 1);
        }
    }
    // Debug lines are produced but not kept.
    errorFd = sink();
    return input;
}

std::vector<std::string_view> split_files(std::string_view input, size_t count) {
    std::vector<std::string_view> pieces;
    while (pieces.size() + 1 < count) {
        size_t at = input.find("\n%%\n");
        if (at == std::string_view::npos) break;
        // The newline before the separator stays with the piece: "a\n%%\nb" is found at 1, gives
        // "a\n", and drops five characters to leave "b". An empty piece thus needs a newline of
        // its own.
        pieces.push_back(input.substr(0, at + 1));
        input.remove_prefix(at + 4);
    }
    // Once count - 1 pieces are cut, further separators stay inside the last one.
    pieces.push_back(input);
    pieces.resize(count);
    return pieces;
}

void write_piece(std::string_view relative, std::string_view piece) {
    if (piece == "!" || piece == "!\n") return;
    write_image_file(relative, piece);
}

bool write_memory_records(std::span<const uint8_t> input) {
    bool any = false;
    while (input.size() >= 6) {
        // The bytes 00 00 0F 00 04 00 give address 0xF0000 and length 4. The top byte is widened
        // before its shift, which could otherwise reach the sign bit of an int.
        uint32_t address = static_cast<uint32_t>(input[0] | input[1] << 8 | input[2] << 16) |
                           static_cast<uint32_t>(input[3]) << 24;
        size_t length = static_cast<size_t>(input[4] | input[5] << 8);
        input = input.subspan(6);
        length = std::min(length, input.size());
        write_image_file("dev/mem", input.data(), length, address);
        input = input.subspan(length);
        any = true;
    }
    return any;
}

}  // namespace fuzz
