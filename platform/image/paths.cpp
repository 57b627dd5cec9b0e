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
#include <unordered_map>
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

// How many directories a walk keeps open at most: a quarter of the
// descriptors the process may have, within bounds.
size_t directories_to_keep() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 4), 16, 4096);
}

// The directories one walk has been through, as a tree below the root: the
// one it stands in, the ones it went down through to reach it (so that
// ".." goes back to the one before, never above the root), and the ones it
// left, which a later link of the same path may lead down again. Those used
// last keep their descriptors; of a directory that gave its descriptor
// back, what it was is kept: going down to it again opens it again (and
// takes it for another directory when it is another), and ".." to it takes
// the kernel's ".." of the one below when that is the same directory, and
// else (something was moved meanwhile) starts the walk afresh from the root
// by the names walked down, so that a moved directory cannot lead outside.
class WalkDirectory {
public:
    explicit WalkDirectory(int root_fd) : root_fd_(root_fd), keep_(directories_to_keep()), nodes_(1) {}
    int get() const { return at_ == root ? root_fd_ : nodes_[at_].fd.get(); }
    void to_root() { at_ = root; }

    // Steps into the subdirectory name; false and errno when it is none.
    bool enter(const std::string &name) {
        auto child = children_.find(child_key(at_, name));
        if (child != children_.end() && nodes_[child->second].fd) {
            at_ = child->second;
            used(at_);
            return true;
        }
        Descriptor fd(openat(get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) return false;
        if (child != children_.end() && same_as(fd.get(), nodes_[child->second])) {
            nodes_[child->second].fd = std::move(fd);
            at_ = child->second;
            opened(at_);
            return true;
        }
        const size_t added = nodes_.size();
        nodes_.push_back({std::move(fd), 0, 0, at_, name, none, none});
        children_[child_key(at_, name)] = added;
        at_ = added;
        opened(at_);
        return true;
    }

    bool leave() {
        if (at_ == root) return true;
        const size_t parent = nodes_[at_].parent;
        if (parent != root && !nodes_[parent].fd) {
            Descriptor up(openat(get(), "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!up || !same_as(up.get(), nodes_[parent])) return walk_afresh(parent);
            nodes_[parent].fd = std::move(up);
            opened(parent);
        } else if (parent != root) {
            used(parent);
        }
        at_ = parent;
        return true;
    }

private:
    static constexpr size_t root = 0;
    static constexpr size_t none = SIZE_MAX;

    struct Node {
        Descriptor fd;  // none once given back
        dev_t dev;      // what it was, taken when its descriptor was given back
        ino_t ino;
        size_t parent;
        std::string name;
        size_t newer, older;  // among the nodes that hold descriptors, by last use
    };

    static std::string child_key(size_t parent, const std::string &name) {
        std::string key(sizeof parent, '\0');
        memcpy(key.data(), &parent, sizeof parent);
        return key + name;
    }

    static bool same_as(int fd, const Node &node) {
        struct stat st;
        return fstat(fd, &st) == 0 && st.st_dev == node.dev && st.st_ino == node.ino;
    }

    void unlink(size_t i) {
        Node &n = nodes_[i];
        (n.newer == none ? newest_ : nodes_[n.newer].older) = n.older;
        (n.older == none ? oldest_ : nodes_[n.older].newer) = n.newer;
    }

    void link_newest(size_t i) {
        nodes_[i].newer = none;
        nodes_[i].older = newest_;
        (newest_ == none ? oldest_ : nodes_[newest_].newer) = i;
        newest_ = i;
    }

    void used(size_t i) {
        unlink(i);
        link_newest(i);
    }

    // Node i holds a descriptor again; the one used longest ago gives its
    // descriptor back when too many are held.
    void opened(size_t i) {
        link_newest(i);
        if (++held_ <= keep_) return;
        const size_t old = oldest_;
        Node &n = nodes_[old];
        struct stat st;
        if (fstat(n.fd.get(), &st) == 0) {
            n.dev = st.st_dev;
            n.ino = st.st_ino;
        }
        n.fd.reset();
        unlink(old);
        --held_;
    }

    // From the root again to the directory target was, by its names, with
    // nothing kept from before.
    bool walk_afresh(size_t target) {
        std::vector<std::string> names;
        for (size_t i = target; i != root; i = nodes_[i].parent) names.push_back(nodes_[i].name);
        nodes_.resize(1);
        children_.clear();
        newest_ = oldest_ = none;
        held_ = 0;
        at_ = root;
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            if (!enter(*name)) return false;
        return true;
    }

    int root_fd_;
    size_t keep_;
    std::vector<Node> nodes_;  // nodes_[root] stands for the root, whose descriptor is the caller's
    std::unordered_map<std::string, size_t> children_;  // by parent and name
    size_t at_ = root;
    size_t newest_ = none, oldest_ = none;
    size_t held_ = 0;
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
