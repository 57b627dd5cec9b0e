// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/kernel_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/linux/kernel.h"
#include "platform/platform.h"

namespace platform {

// Reads kernel files, directories and links into strings, and parses the numbers and words in
// them. Files are opened through one helper that accepts only regular files and directories, and
// its descriptor goes to a shared loop that reads and closes it. The path and dir_fd forms of each
// reader end in the same helper. Failures travel between these steps in errno, so it is saved
// before a close that could change it. The functions that return views point into the caller's
// text, which must outlive them.
int open_file_to_read(int dir_fd, const char *name) {
    // A FIFO opens at once, so that one without a writer cannot hold the
    // run up, and a terminal is not taken for the process.
    int fd = ::openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        error = ENXIO;
    if (!error) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

namespace {

// Reads fd to its end and closes it.
KernelText read_whole(int fd, size_t limit) {
    KernelText result;
    // A negative fd is the opener's failure, and errno still holds its reason.
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal came before any byte was read, so nothing is lost by asking again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = errno;
            break;
        }
        if (n == 0) break;
        // Checked before appending, so text never grows past the limit. A file of exactly limit
        // bytes is accepted; one byte more gives EFBIG.
        if (result.text.size() + static_cast<size_t>(n) > limit) {
            result.error = EFBIG;
            break;
        }
        result.text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // No partial text is left beside an error, so the start of a file cannot pass for the whole.
    if (result.error) result.text.clear();
    return result;
}

DirectoryNames names_of(DIR *dir) {
    DirectoryNames result;
    if (!dir) {
        result.error = errno;
        return result;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because storing a name may also change it.
    errno = 0;
    while (struct dirent *entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") result.names.emplace_back(name);
        errno = 0;
    }
    // The names gathered before the error stay in the result, so a caller that needs the full list
    // must look at error.
    if (errno) result.error = errno;
    closedir(dir);
    std::sort(result.names.begin(), result.names.end());
    return result;
}

std::optional<std::string> last_component(const char *target, ssize_t n) {
    // readlink cuts a long target without saying so, so one that fills the buffer is refused. It
    // adds no terminating null either, which is why the length n is carried along.
    if (n <= 0 || static_cast<size_t>(n) >= PATH_MAX) return std::nullopt;
    std::string_view text(target, static_cast<size_t>(n));
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    size_t slash = text.rfind('/');
    if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
    // Nothing is left of a target made of slashes alone.
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

}  // namespace

KernelText read_kernel_text(const std::string &path, size_t limit) {
    return read_whole(open_file_to_read(AT_FDCWD, path.c_str()), limit);
}

KernelText read_kernel_text_at(int dir_fd, const char *name, size_t limit) {
    return read_whole(open_file_to_read(dir_fd, name), limit);
}

OpenDirectory::OpenDirectory(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) error_ = errno;
}

OpenDirectory::~OpenDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

std::string_view take_line(std::string_view &text) {
    size_t end = text.find('\n');
    // Without a newline end is npos and the whole rest is the line. An empty line and an empty
    // text both give an empty view, so a loop over lines must test text itself.
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

std::vector<std::string_view> words(std::string_view text, std::string_view blanks) {
    std::vector<std::string_view> found;
    for (;;) {
        // Skipping the whole run of blanks first means no empty words: " #1  SMP\n" gives "#1" and
        // "SMP".
        size_t start = text.find_first_not_of(blanks);
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        size_t end = text.find_first_of(blanks);
        found.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end);
    }
    return found;
}

bool has_word(std::string_view text, std::string_view word, std::string_view blanks) {
    const std::vector<std::string_view> all = words(text, blanks);
    return std::find(all.begin(), all.end(), word) != all.end();
}

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

std::optional<uint64_t> hex_value(std::string_view digits) {
    // Sixteen digits fill the 64 bits exactly, so the shift below loses nothing. Leading zeros
    // count towards the sixteen.
    if (digits.empty() || digits.size() > 16) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        std::optional<unsigned> digit = hex_digit(c);
        if (!digit) return std::nullopt;
        value = value << 4 | *digit;
    }
    return value;
}

std::optional<uint64_t> take_decimal(std::string_view &text, uint64_t max) {
    size_t digits = 0;
    uint64_t value = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        const auto digit = static_cast<uint64_t>(text[digits] - '0');
        // Tests value * 10 + digit against max without computing it, since that could overflow.
        // With max 255 and value 25, digit 5 passes as (255 - 5) / 10 is 25, and digit 6 fails as
        // (255 - 6) / 10 is 24. Testing digit > max first keeps the subtraction from wrapping.
        if (digit > max || value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (digits == 0) return std::nullopt;
    // Only success moves text; what follows the digits is left for the caller to judge.
    text.remove_prefix(digits);
    return value;
}

std::optional<uint64_t> parse_hex(std::string_view text) {
    text = trimmed(text);
    // A bare "0x" keeps its prefix and then fails on the x, so it is not read as 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    return hex_value(text);
}

std::optional<int64_t> parse_decimal(std::string_view text) {
    text = trimmed(text);
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    // A lone minus sign ends here as empty text. A plus sign, or a blank after the minus, fails in
    // the loop as no digit.
    if (text.empty() || text.size() > 18) return std::nullopt;  // 18 digits always fit
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::string printable(std::string_view text) {
    std::string out(text);
    // Bytes from 0x80 up are kept, so UTF-8 names stay whole. The cast matters where char is
    // signed, as those bytes would otherwise compare below 0x20.
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

DirectoryNames directory_names(const std::string &path) { return names_of(opendir(path.c_str())); }

DirectoryNames directory_names_at(int dir_fd, const char *name) {
    int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // names_of takes the reason from the errno that openat left.
    if (fd < 0) return names_of(nullptr);
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
    DIR *dir = fdopendir(fd);
    if (!dir) {
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return names_of(dir);
}

std::optional<std::string> link_target_name(const std::string &path) {
    char target[PATH_MAX];
    // The result is a string of its own, since target ends with this call.
    return last_component(target, readlink(path.c_str(), target, sizeof target));
}

std::optional<std::string> link_target_name_at(int dir_fd, const char *name) {
    char target[PATH_MAX];
    return last_component(target, readlinkat(dir_fd, name, target, sizeof target));
}

std::string local_time_text(time_t moment) {
    struct tm local {};
    char text[64];
    if (!localtime_r(&moment, &local) || strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local) == 0)
        return "(time unknown)";
    return text;
}

// The live machine's clock door reads the clock by system call, which a
// process forbidden the time-stamp counter can still do.
time_t answers_now() { return linux_roots().now ? *linux_roots().now : host_doors.time(); }

}  // namespace platform
