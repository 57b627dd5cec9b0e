// SPDX-License-Identifier: GPL-2.0-or-later
// Paths of a machine image, opened inside its root as under chroot: an
// absolute symbolic link starts again at the root, and ".." at the root
// stays there, so neither a link nor ".." ever reaches a host file.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform {

// Owns an open descriptor; closing keeps the caller's errno.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd_(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// How a path is resolved inside the root.
enum class Resolver {
    any,     // the kernel's openat2(RESOLVE_IN_ROOT), walking where that is refused or unsure
    kernel,  // openat2 only: -1 and ENOSYS or EPERM where it is refused, EAGAIN where unsure
    walk,    // component by component, in this process
};

// Opens path inside the directory root_fd as though root_fd were "/".
// Leading slashes are ignored; flags and mode as for open(2), O_CLOEXEC
// always added. -1 and errno as open(2) would set them.
int open_in_root(int root_fd, std::string_view path, int flags, mode_t mode = 0, Resolver resolver = Resolver::any);

}  // namespace platform
