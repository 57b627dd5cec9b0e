// SPDX-License-Identifier: GPL-2.0-or-later
// Test support: machine images built on the fly, and runs of the built
// executable under any of its names, with exact output captured.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavotest {

using Bytes = std::vector<uint8_t>;

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Writes a file below the directory ("a/b" or "/a/b"), creating parents.
    void write_file(std::string_view relative, std::string_view content) const;
    void make_dir(std::string_view relative) const;
    std::string operator/(std::string_view relative) const;

private:
    std::string path_;
};

// A directory that stands for a whole machine (TAVOROOT).
class MachineImage : public TempDir {
public:
    // machine.json as it will be written by save(); an image without a
    // saved machine.json answers as if it held {}.
    nlohmann::json machine = nlohmann::json::object();

    void save() const;
    // Writes raw text as machine.json (for malformed files).
    void save_raw(std::string_view text) const;

    // dev/mem and dev/kmem: the byte at offset A is address A. Writing
    // leaves the file sparse before the data.
    void write_mem(uint64_t address, std::span<const uint8_t> data) const;
    void write_mem(uint64_t address, std::string_view data) const;
    void write_kmem(uint64_t address, std::span<const uint8_t> data) const;
    // Sets the size of dev/mem (creating it): reads past it come back short.
    void set_mem_size(uint64_t size) const;
    void set_kmem_size(uint64_t size) const;
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status; 128 + signal number when killed by one
};

struct Invocation {
    // A name in the build directory ("tavo", "kip", ...) or a path.
    std::string program = "tavo";
    std::vector<std::string> args;
    const MachineImage *image = nullptr;
    // Extra or replaced environment entries; an empty value is kept as "".
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset_env;
    std::string cwd;    // empty: the test's own directory
    std::string argv0;  // empty: the program text itself
    // Limits of the child: its address space in bytes, and a user to run as
    // (both only when set; the user needs a root test process).
    std::optional<uint64_t> address_space_limit;
    std::optional<unsigned> uid;
    // The largest file the child may write; a write beyond it fails (EFBIG).
    std::optional<uint64_t> file_size_limit;
    // Runs in the child right before the program starts, its standard
    // streams already in place: to close or replace one, set a limit or a
    // signal's disposition, or install a system-call filter.
    std::function<void()> in_child;
};

// Runs the program with stdin from /dev/null, TZ=UTC and LC_ALL=C, TAVOROOT
// set to the image (or unset), and PAGER/TAVOLIBDIR unset unless given.
RunResult run(const Invocation &invocation);

// Path of a built program ("tavo", "kip", "quoddle", "hasit").
std::string build_path(std::string_view name);

// Bytes from a list of values, for firmware fixtures.
Bytes bytes(std::initializer_list<int> values);
// Little-endian stores into a byte vector, growing it as needed.
void put8(Bytes &b, size_t offset, uint8_t v);
void put16(Bytes &b, size_t offset, uint16_t v);
void put32(Bytes &b, size_t offset, uint32_t v);
// The byte that makes the sum of all bytes 0 modulo 256, with the byte at
// checksum_offset counted as 0.
uint8_t checksum_byte(std::span<const uint8_t> data, size_t checksum_offset);

// Whether this program (and so the executable under test) is built with
// AddressSanitizer, whose shadow memory needs an unlimited address space.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool built_with_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool built_with_address_sanitizer = true;
#else
inline constexpr bool built_with_address_sanitizer = false;
#endif
#else
inline constexpr bool built_with_address_sanitizer = false;
#endif

// The report header as an image with "hostname" and "time" prints it.
std::string header(std::string_view report, std::string_view host, long long epoch_seconds);
// A report's text after its header and the blank line below it (the header
// names the machine and the time of the run); where report is given, the
// header must name it. Otherwise what is wrong, and the whole output.
std::string report_body(const std::string &out, std::string_view report = {});

// A file's bytes; empty when it cannot be read.
std::string file_bytes(const std::string &path);

}  // namespace tavotest
