// SPDX-License-Identifier: GPL-2.0-or-later
// Reading what the kernel shows in sysfs and /proc for the platform commands
// the live machine answers itself: whole files with the reason a read
// failed, bounded, and the small parses every answer shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An attribute holds a page; a longer file is not the attribute.
inline constexpr size_t attribute_limit = 64 * 1024;
// A kernel list or a small data file: the online list of every processor a
// machine may have, the input layer's device list, an EDID, pnp.ids.
inline constexpr size_t kernel_file_limit = 1024 * 1024;
// /proc/cpuinfo of a machine with thousands of processors, /proc/iomem.
inline constexpr size_t listing_limit = 16 * 1024 * 1024;

// A file's whole text, or the errno of the open or read that failed (EFBIG
// when it is longer than the limit allows).
struct KernelText {
    std::string text;
    int error = 0;
    bool ok() const { return error == 0; }
};
// A file of the directory open on dir_fd (AT_FDCWD: of the current one)
// opened to be read: -1 and the errno when it cannot be, ENXIO when it is a
// FIFO, socket or device, which would block or read as endless or empty
// text. A directory opens, and its reads fail.
int open_file_to_read(int dir_fd, const char *name);

KernelText read_kernel_text(const std::string &path, size_t limit = attribute_limit);
// The same for a file of the directory open on dir_fd.
KernelText read_kernel_text_at(int dir_fd, const char *name, size_t limit = attribute_limit);

// A directory opened for reading its files by name, closed with the owner;
// fd() is -1 (and error() the errno) when it could not be opened.
class OpenDirectory {
public:
    explicit OpenDirectory(const std::string &path);
    ~OpenDirectory();
    OpenDirectory(const OpenDirectory &) = delete;
    OpenDirectory &operator=(const OpenDirectory &) = delete;
    int fd() const { return fd_; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// The text without the blanks and line ends around it.
std::string_view trimmed(std::string_view text);

// The first line of text without its newline; text is advanced past it.
std::string_view take_line(std::string_view &text);

// The words of text, separated by runs of the characters of blanks; and
// whether word is one of them.
std::vector<std::string_view> words(std::string_view text, std::string_view blanks);
bool has_word(std::string_view text, std::string_view word, std::string_view blanks);

// The value of a hexadecimal digit.
std::optional<unsigned> hex_digit(char c);

// Hexadecimal digits and nothing else, 1 to 16 of them, as a number.
std::optional<uint64_t> hex_value(std::string_view digits);

// The decimal number text begins with, text advanced past it; nullopt when
// text begins with no digit or the number is above max.
std::optional<uint64_t> take_decimal(std::string_view &text, uint64_t max);

// A whole text (blanks around it aside) as a number: hexadecimal with or
// without "0x", or decimal with an optional minus sign. nullopt for
// anything else, and for a number that does not fit.
std::optional<uint64_t> parse_hex(std::string_view text);
std::optional<int64_t> parse_decimal(std::string_view text);

// Text as one line of output: control characters become '?', so that a
// garbled file cannot start lines of its own.
std::string printable(std::string_view text);

// The names of a directory's entries, "." and ".." left out, in byte order;
// the errno when it cannot be read.
struct DirectoryNames {
    std::vector<std::string> names;
    int error = 0;
};
DirectoryNames directory_names(const std::string &path);
DirectoryNames directory_names_at(int dir_fd, const char *name);

// The last component of a symbolic link's target ("pcieport" for
// "../../../bus/pci/drivers/pcieport"); nullopt when path is no link.
std::optional<std::string> link_target_name(const std::string &path);
std::optional<std::string> link_target_name_at(int dir_fd, const char *name);

// A moment as local time, "12/21/2026 03:40:57".
std::string local_time_text(time_t moment);

// The moment the answers give as now: the clock's, unless a test fixed it.
time_t answers_now();

}  // namespace platform
