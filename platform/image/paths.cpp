// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/image/paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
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

// How many directories a walk keeps open at most (the ones it went down
// through most recently): a quarter of the descriptors the process may
// have, within bounds.
size_t directories_to_keep() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 4), 16, 4096);
}

// The directory the walk stands in (the root itself, or one it opened) and
// those it went down through to reach it, so that ".." goes back to the one
// before and never above the root. Of the directories further up than the
// ones it keeps open, only what they were is kept: ".." takes the
// kernel's ".." of the one below when it is that same directory, and else
// (something was moved meanwhile) finds it again from the root by the
// names walked down, so that a moved directory cannot lead outside.
class WalkDirectory {
public:
    explicit WalkDirectory(int root_fd) : root_fd_(root_fd), keep_(directories_to_keep()) {}
    int get() const { return levels_.empty() ? root_fd_ : levels_.back().fd.get(); }
    void to_root() {
        levels_.clear();
        open_from_ = 0;
    }

    // Steps into the subdirectory name; false and errno when it is none.
    bool enter(const std::string &name) {
        Descriptor next(openat(get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return false;
        levels_.push_back({std::move(next), 0, 0, name});
        if (levels_.size() - open_from_ > keep_) {
            Level &oldest = levels_[open_from_++];
            struct stat st;
            if (fstat(oldest.fd.get(), &st) == 0) {
                oldest.dev = st.st_dev;
                oldest.ino = st.st_ino;
            }
            oldest.fd.reset();
        }
        return true;
    }

    bool leave() {
        if (levels_.size() >= 2 && !levels_[levels_.size() - 2].fd) {
            Level &parent = levels_[levels_.size() - 2];
            Descriptor up(openat(get(), "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st;
            if (!up || fstat(up.get(), &st) != 0 || st.st_dev != parent.dev || st.st_ino != parent.ino) {
                levels_.pop_back();
                return walk_again();
            }
            parent.fd = std::move(up);
            open_from_ = levels_.size() - 2;
        }
        if (!levels_.empty()) levels_.pop_back();
        return true;
    }

private:
    struct Level {
        Descriptor fd;  // none once given back
        dev_t dev;      // what it was, taken when its descriptor was given back
        ino_t ino;
        std::string name;
    };

    // The same names walked down again from the root.
    bool walk_again() {
        std::vector<Level> levels = std::move(levels_);
        to_root();
        for (const Level &level : levels)
            if (!enter(level.name)) return false;
        return true;
    }

    int root_fd_;
    size_t keep_;
    std::vector<Level> levels_;  // below the root, outermost first
    size_t open_from_ = 0;       // the levels before this one gave their descriptors back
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
        // A directory on the way is entered at once; whatever else stands
        // there is looked at: a link is followed unless it ends the path and
        // the caller said not to.
        int entered_error = 0;
        if (!last) {
            if (dir.enter(name)) continue;
            entered_error = errno;
            if (entered_error != ENOTDIR) return -1;
        }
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
        errno = entered_error;
        return -1;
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
