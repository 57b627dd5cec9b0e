// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/image/paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image/model.h"

namespace platform {

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

void Descriptor::reset(int fd) {
    if (fd_ >= 0) {
        int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int max_links = 40;

std::string_view without_leading_slashes(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return path;
}

bool takes_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

int open_by_kernel(int root_fd, std::string_view path, int flags, mode_t mode) {
    std::string relative(without_leading_slashes(path));
    struct open_how how;
    memset(&how, 0, sizeof how);
    how.flags = static_cast<uint64_t>(static_cast<unsigned>(flags | O_CLOEXEC));
    if (takes_mode(flags)) how.mode = mode;
    how.resolve = RESOLVE_IN_ROOT;
    long fd = syscall(SYS_openat2, root_fd, relative.empty() ? "." : relative.c_str(), &how, sizeof how);
    return static_cast<int>(fd);
}

// The components still to resolve, as a stack: the next one is at the back.
// A trailing slash asks for a directory, which "." at the end checks.
void push_components(std::vector<std::string> &pending, std::string_view path) {
    std::vector<std::string_view> parts = path_components(path);
    if (!parts.empty() && path.back() == '/') parts.push_back(".");
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) pending.emplace_back(*part);
}

// The directory the walk stands in: the root itself, or one it opened.
class WalkDirectory {
public:
    explicit WalkDirectory(int root_fd) : root_fd_(root_fd) {}
    int get() const { return owned_ ? owned_.get() : root_fd_; }
    void to_root() {
        owned_.reset();
        names_.clear();
    }
    // Steps into the subdirectory name; false and errno when it is none.
    bool enter(const std::string &name) {
        Descriptor next(openat(get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return false;
        owned_ = std::move(next);
        names_.push_back(name);
        return true;
    }
    // "..": the directory the walk came from, never above the root. It is
    // found again from the root by the names walked down, so that a
    // directory moved meanwhile cannot lead outside.
    bool leave() {
        if (names_.empty()) return true;
        std::vector<std::string> names = std::move(names_);
        names.pop_back();
        to_root();
        for (const std::string &name : names)
            if (!enter(name)) return false;
        return true;
    }

private:
    int root_fd_;
    Descriptor owned_;
    std::vector<std::string> names_;
};

bool read_link(int dir_fd, const std::string &name, std::string &target) {
    std::vector<char> buffer(PATH_MAX);
    ssize_t n = readlinkat(dir_fd, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= buffer.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

int open_by_walking(int root_fd, std::string_view path, int flags, mode_t mode) {
    std::vector<std::string> pending;
    push_components(pending, without_leading_slashes(path));
    WalkDirectory dir(root_fd);
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        bool last = pending.empty();
        if (name == ".") continue;
        if (name == "..") {
            if (!dir.leave()) return -1;
            continue;
        }
        // A link is followed unless it ends the path and the caller said not to.
        struct stat st;
        if ((!last || !(flags & O_NOFOLLOW)) && fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            std::string target;
            if (++links > max_links) {
                errno = ELOOP;
                return -1;
            }
            if (!read_link(dir.get(), name, target)) return -1;
            if (target.empty()) {
                errno = ENOENT;
                return -1;
            }
            if (target.front() == '/') dir.to_root();
            push_components(pending, target);
            continue;
        }
        if (last) return openat(dir.get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (!dir.enter(name)) return -1;
    }
    // The path ends in a directory: the root, ".", ".." or a link to one.
    return openat(dir.get(), ".", flags | O_CLOEXEC, mode);
}

}  // namespace

int open_in_root(int root_fd, std::string_view path, int flags, mode_t mode, Resolver resolver) {
    if (resolver != Resolver::walk) {
        int fd = open_by_kernel(root_fd, path, flags, mode);
        // ENOSYS: a kernel without openat2; EPERM: a system-call filter that
        // does not know it; EAGAIN: the kernel could not be sure that a ".."
        // stayed inside, as when a rename ran meanwhile anywhere on the system.
        if (fd >= 0 || resolver == Resolver::kernel || (errno != ENOSYS && errno != EPERM && errno != EAGAIN)) return fd;
    }
    return open_by_walking(root_fd, path, flags, mode);
}

}  // namespace platform
