// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/special_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tavotest {

// Makes files that are not regular ones, and runs a function under a time limit so that a test can
// tell when it blocks on one. An existing path is not replaced: making the file then fails.
bool make_special(const std::string &path, Kind kind) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (kind) {
    case Kind::fifo:
        return mkfifo(path.c_str(), 0644) == 0;
    case Kind::socket: {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The closing NUL has to fit in sun_path too.
        if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        // The socket's file stays at path after the close.
        close(fd);
        return bound;
    }
    case Kind::device:  // the host's null device, which would read as empty memory
        return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    }
    return false;
}

int returned_within(unsigned seconds, const std::function<int()> &fn) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // SIGALRM kills a child that still blocks, which gives -1 below. With 0 seconds there is
        // no limit.
        alarm(seconds);
        // Only eight bits get through: -1 from fn arrives as 255.
        _exit(fn() & 0xFF);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char *kind_name(Kind kind) { return kind == Kind::fifo ? "FIFO" : kind == Kind::socket ? "socket" : "device"; }

}  // namespace tavotest
