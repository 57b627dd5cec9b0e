// SPDX-License-Identifier: GPL-2.0-or-later
#include "front/capture_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "front/capture_output.h"

namespace capture {
namespace {

std::string final_dir, temporary_dir;
bool image_complete = false;

void remove_temporary() {
    if (temporary_dir.empty() || image_complete) return;
    std::error_code ignored;
    std::filesystem::remove_all(temporary_dir, ignored);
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

}  // namespace

void prepare_directory(const std::string &dir) {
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
    } else if (errno != ENOENT) {
        fatal(dir, errno);
    }
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    std::string base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    final_dir = trimmed;
    temporary_dir = make_temporary((parent == "/" ? "" : parent) + "/." + base + ".");
    if (temporary_dir.empty()) fatal(dir, errno);
    atexit(remove_temporary);
}

const std::string &image_name() { return final_dir; }

void write_image_file(const std::string &path, const std::vector<Piece> &pieces) {
    make_parents(path[0] == '/' ? path : "/" + path);
    std::string host = in_temporary(path);
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fatal(in_final(path), errno);
    for (const Piece &piece : pieces) {
        const auto *from = static_cast<const char *>(piece.data);
        size_t done = 0;
        while (done < piece.size) {
            ssize_t n = pwrite(fd, from + done, piece.size - done, static_cast<off_t>(piece.offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fatal(in_final(path), n < 0 ? errno : ENOSPC);
            done += static_cast<size_t>(n);
        }
    }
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

void complete_image() {
    if (rename(temporary_dir.c_str(), final_dir.c_str()) != 0) fatal(final_dir, errno);
    image_complete = true;
}

}  // namespace capture
