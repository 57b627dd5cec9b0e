// SPDX-License-Identifier: GPL-2.0-or-later
#include "front/capture_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "front/capture_output.h"
#include "front/signals.h"
#include "platform/platform.h"

namespace capture {
namespace {

std::string final_dir, temporary_dir;
bool image_complete = false;

// The temporary's path and whether it has become the image, as the signal
// handler sees them: it may touch nothing else.
char doomed_path[PATH_MAX];
volatile sig_atomic_t doomed_path_set = 0;

// The signals that end a capture: the temporary goes with it.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

void remove_temporary() {
    if (temporary_dir.empty() || image_complete) return;
    std::error_code ignored;
    std::filesystem::remove_all(temporary_dir, ignored);
}

// Removes everything below the directory open on dir_fd with calls a signal
// handler may make: the kernel's directory listing, unlinkat, openat.
void remove_below(int dir_fd) {
    // A pass that removes entries may skip others: pass again until one
    // finds nothing left to remove.
    for (bool removed = true; removed;) {
        removed = false;
        if (lseek(dir_fd, 0, SEEK_SET) != 0) return;
        char listing[1024];
        for (;;) {
            long n = syscall(SYS_getdents64, dir_fd, listing, sizeof listing);
            if (n <= 0) break;
            // Each record: inode (8), offset (8), record length (2), type (1), name.
            constexpr size_t name_at = 19;
            for (long at = 0; at + static_cast<long>(name_at) < n;) {
                unsigned short length;
                memcpy(&length, listing + at + 16, sizeof length);
                if (length <= name_at || at + length > n) break;
                const char *name = listing + at + name_at;
                at += length;
                if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
                if (unlinkat(dir_fd, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                int below = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (below < 0) continue;
                remove_below(below);
                close(below);
                if (unlinkat(dir_fd, name, AT_REMOVEDIR) == 0) removed = true;
            }
        }
    }
}

// The temporary goes, then the run ends by the signal that came, as it
// would have without this handler.
void end_by_signal(int signal_number) {
    if (doomed_path_set) {
        int dir_fd = open(doomed_path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir_fd >= 0) {
            remove_below(dir_fd);
            close(dir_fd);
            rmdir(doomed_path);
        }
    }
    end_by_default_action(signal_number);
}

// A new directory of mode 0700 named prefix and six random letters or
// digits, as mkdtemp makes; the random bits come from getrandom, since
// mkdtemp's own read the clock through the vDSO, which reads the counter
// and so faults in a process that is forbidden it.
std::string make_temporary(const std::string &prefix) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bits[6];
        if (getrandom(bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return {};
        std::string name = prefix;
        for (unsigned char b : bits) name += letters[b % (sizeof letters - 1)];
        if (mkdir(name.c_str(), 0700) == 0) return name;
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

// The temporary, with the signals that would leave it behind held back
// until the handler knows its name.
void make_temporary_beside(const std::string &parent, const std::string &base, const std::string &dir) {
    std::string prefix = (parent == "/" ? "" : parent) + "/." + base + ".";
    if (prefix.size() + 6 >= sizeof doomed_path) fatal(dir, ENAMETOOLONG);
    int error = 0;
    {
        SignalsHeld held(ending_signals);
        temporary_dir = make_temporary(prefix);
        error = errno;
        if (!temporary_dir.empty()) {
            memcpy(doomed_path, temporary_dir.c_str(), temporary_dir.size() + 1);
            doomed_path_set = 1;
            catch_signals(ending_signals, end_by_signal);
        }
    }
    if (temporary_dir.empty()) fatal(dir, error);
    atexit(remove_temporary);
}

// Whether the directory is the root of a mount, which no rename replaces.
bool is_mount_root(const std::string &dir, const struct stat &st) {
    struct statx stx;
    if (statx(AT_FDCWD, dir.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &stx) == 0 &&
        (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return stx.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    struct stat above;
    return ::stat((dir + "/..").c_str(), &above) == 0 && (above.st_dev != st.st_dev || above.st_ino == st.st_ino);
}

// The host path of an image path ("/dev/mem" or "dev/mem").
std::string in_temporary(const std::string &path) {
    return temporary_dir + (path.front() == '/' ? "" : "/") + path;
}

std::string in_final(const std::string &path) { return final_dir + (path.front() == '/' ? "" : "/") + path; }

void make_parents(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string dir = in_temporary(path.substr(0, slash));
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) fatal(in_final(path.substr(0, slash)), errno);
    }
}

int create_image_file(const std::string &path) {
    make_parents(path[0] == '/' ? path : "/" + path);
    int fd = ::open(in_temporary(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fatal(in_final(path), errno);
    return fd;
}

void write_at(int fd, const std::string &path, const void *data, size_t size, uint64_t offset) {
    const auto *from = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, from + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fatal(in_final(path), n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
}

}  // namespace

void prepare_directory(const std::string &dir) {
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    std::string base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    struct stat st;
    if (lstat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) fatal(dir, EEXIST);
        DIR *listing = opendir(dir.c_str());
        if (!listing) fatal(dir, errno);
        bool empty = true;
        while (struct dirent *entry = readdir(listing))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) empty = false;
        closedir(listing);
        if (!empty) fatal(dir, ENOTEMPTY);
        // The image takes DIR's place by rename at the end, which a mount
        // point or a directory named by "." refuses: found out now, before
        // the machine is read.
        if (base == "." || is_mount_root(dir, st)) fatal(dir, EBUSY);
    } else if (errno != ENOENT) {
        fatal(dir, errno);
    }
    final_dir = trimmed;
    make_temporary_beside(parent, base, dir);
}

const std::string &image_name() { return final_dir; }

void write_image_file(const std::string &path, const std::vector<Piece> &pieces) {
    int fd = create_image_file(path);
    for (const Piece &piece : pieces) write_at(fd, path, piece.data, piece.size, piece.offset);
    if (::close(fd) != 0) fatal(in_final(path), errno);
}

void write_image_file(const std::string &path, const std::string &text) {
    write_image_file(path, {{0, text.data(), text.size()}});
}

void write_memory_file(const std::string &path, const std::map<uint32_t, std::vector<uint8_t>> &reads) {
    std::vector<Piece> pieces;
    for (const auto &[address, bytes] : reads) pieces.push_back({address, bytes.data(), bytes.size()});
    write_image_file(path, pieces);
}

void make_image_directory(const std::string &path) {
    std::string absolute = path[0] == '/' ? path : "/" + path;
    make_parents(absolute + "/");
}

Copied copy_into_image(const std::string &path, const std::string &machine_path) {
    Copied copied;
    // Through the doors as the reports read it: the machine may answer a
    // file that no descriptor stands for.
    FILE *from = platform::fopen(machine_path.c_str(), "r");
    if (!from) {
        copied.error = errno;
        return copied;
    }
    copied.opened = true;
    int to = create_image_file(path);
    static char block[65536];
    uint64_t written_end = 0;
    for (;;) {
        errno = 0;
        size_t size = fread(block, 1, sizeof block, from);
        if (size > 0 && std::any_of(block, block + size, [](char c) { return c != 0; })) {
            write_at(to, path, block, size, copied.bytes);
            written_end = copied.bytes + size;
        }
        copied.bytes += size;
        if (size == 0 || ferror(from)) {
            if (ferror(from)) copied.error = errno ? errno : EIO;
            break;
        }
    }
    fclose(from);
    // A file that ends in a hole still has its length: its last byte.
    if (written_end < copied.bytes) write_at(to, path, "", 1, copied.bytes - 1);
    if (::close(to) != 0) fatal(in_final(path), errno);
    return copied;
}

void complete_image() {
    if (rename(temporary_dir.c_str(), final_dir.c_str()) != 0) fatal(final_dir, errno);
    doomed_path_set = 0;
    image_complete = true;
}

}  // namespace capture
