// SPDX-License-Identifier: GPL-2.0-or-later
// Paths inside a machine image: the kernel's resolution and the program's
// own walk, for where the kernel's is refused, agree on every path and
// never leave the root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/image/paths.h"
#include "support/image.h"

using platform::Descriptor;
using platform::open_in_root;
using platform::Resolver;
namespace fs = std::filesystem;

namespace {

struct Identity {
    dev_t dev;
    ino_t ino;
    bool operator==(const Identity &) const = default;
};

Identity identity_of(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

Identity identity_of(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

TEST(ImagePaths, ResolvedInsideTheRootByKernelAndWalk) {
    tavotest::TempDir outside;
    outside.write_file("etc/passwd", "host\n");
    tavotest::TempDir root;
    root.write_file("etc/passwd", "image\n");
    root.write_file("stand/unix", "kernel\n");
    root.write_file("usr/lib/tavo/eisa.cfg", "db\n");
    fs::create_symlink("/stand/unix", root / "unix");
    fs::create_symlink("../../../../../../etc", root / "climb");
    fs::create_symlink(outside.path() + "/etc", root / "absolute");
    fs::create_symlink("stand", root / "standlink");
    fs::create_symlink("/usr/lib", root / "usr/liblink");
    fs::create_symlink("loop2", root / "loop1");
    fs::create_symlink("loop1", root / "loop2");
    fs::create_symlink("/", root / "top");

    struct Case {
        std::string path;
        std::string opens;  // inside the root; empty: fails with error
        int error;
    };
    const Case cases[] = {
        {"/etc/passwd", "etc/passwd", 0},
        {"/../../etc/passwd", "etc/passwd", 0},
        {"/usr/./lib//tavo/../tavo/eisa.cfg", "usr/lib/tavo/eisa.cfg", 0},
        {"/unix", "stand/unix", 0},
        {"/climb/passwd", "etc/passwd", 0},
        {"/absolute/passwd", "", ENOENT},
        {"/standlink/unix", "stand/unix", 0},
        {"/standlink/../etc/passwd", "etc/passwd", 0},
        {"/usr/liblink/tavo/eisa.cfg", "usr/lib/tavo/eisa.cfg", 0},
        {"/usr/liblink/../../etc/passwd", "etc/passwd", 0},
        {"/top/../../unix", "stand/unix", 0},
        {"/", ".", 0},
        {"/..", ".", 0},
        {"/stand/", "stand", 0},
        {"/unix/", "", ENOTDIR},
        {"/etc/passwd/x", "", ENOTDIR},
        {"/missing", "", ENOENT},
        {"/loop1", "", ELOOP},
    };
    for (Resolver resolver : {Resolver::kernel, Resolver::walk}) {
        const char *how = resolver == Resolver::kernel ? "kernel" : "walk";
        Descriptor root_fd(::open(root.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(root_fd);
        for (const Case &c : cases) {
            errno = 0;
            Descriptor fd(open_in_root(root_fd.get(), c.path, O_PATH, 0, resolver));
            if (c.opens.empty()) {
                EXPECT_FALSE(fd) << how << " " << c.path;
                EXPECT_EQ(errno, c.error) << how << " " << c.path;
            } else {
                ASSERT_TRUE(fd) << how << " " << c.path << ": " << strerror(errno);
                EXPECT_EQ(identity_of(fd.get()), identity_of(root / c.opens)) << how << " " << c.path;
            }
        }
        // The last link is not followed when the caller says so.
        Descriptor link(open_in_root(root_fd.get(), "/unix", O_PATH | O_NOFOLLOW, 0, resolver));
        ASSERT_TRUE(link) << how;
        EXPECT_EQ(identity_of(link.get()), identity_of(root / "unix")) << how;
    }
}

}  // namespace
