// SPDX-License-Identifier: GPL-2.0-or-later
// Paths inside a machine image: the kernel's resolution and the program's
// own walk, for where the kernel's is refused, agree on every path and
// never leave the root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/image/paths.h"
#include "support/image.h"

using platform::Descriptor;
using platform::open_in_root;
using platform::Resolver;
namespace fs = std::filesystem;

namespace {

// Device and inode number together identify a file, so two paths can be compared by where they
// lead and not by their spelling.
struct Identity {
    dev_t dev;
    ino_t ino;
    bool operator==(const Identity &) const = default;
};

// lstat does not follow a final link, so a path naming a link yields the link's own identity. The
// O_NOFOLLOW check below depends on this.
Identity identity_of(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

// fstat also works on descriptors opened with O_PATH, which give no access to the contents.
Identity identity_of(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

TEST(ImagePaths, ResolvedInsideTheRootByKernelAndWalk) {
    // The outside tree has an etc/passwd of its own, so a path that escaped would open a file with
    // another identity instead of failing unnoticed.
    tavotest::TempDir outside;
    outside.write_file("etc/passwd", "host\n");
    tavotest::TempDir root;
    root.write_file("etc/passwd", "image\n");
    root.write_file("stand/unix", "kernel\n");
    root.write_file("usr/lib/tavo/eisa.cfg", "db\n");
    // Absolute link targets start again at the image's root, so this one leads to the image's own
    // stand/unix.
    fs::create_symlink("/stand/unix", root / "unix");
    fs::create_symlink("../../../../../../etc", root / "climb");
    // The target is a real directory on the host, but looked up from the image's root it does not
    // exist. Hence the ENOENT for /absolute/passwd.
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
    // A ".." after a link applies to the link's target: /usr/liblink/../.. goes to /usr/lib, then
    // /usr, then the root. A trailing slash demands a directory, so /unix/ fails with ENOTDIR
    // although /unix opens.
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
    // Both resolvers run through the same table, so they must agree on the error codes as well as
    // on the files.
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

// Deeper than the walk keeps directories open, through chains of links up
// to the 40 the kernel follows: every path resolves as the kernel resolves it.
TEST(ImagePaths, DeepPathsAndLongChainsOfLinks) {
    tavotest::TempDir root;
    std::string deep;
    // Each level takes two characters, so the first 400 characters of deep reach level 200, where
    // the file middle is placed.
    for (int i = 0; i < 600; ++i) deep += "d/";
    root.write_file(deep + "file", "deep\n");
    root.write_file(deep.substr(0, 400) + "middle", "middle\n");
    root.write_file("dev/mem", "mem\n");
    auto down_and_up = [](int n) {
        std::string path;
        for (int i = 0; i < n; ++i) path += "d/";
        for (int i = 0; i < n; ++i) path += "../";
        return path;
    };
    // chain/l0 -> ... -> chain/l39 -> /dev/mem, each link going 300
    // directories down and back up; long/l0 -> ... -> long/l40 one more.
    fs::create_directories(root / "chain");
    fs::create_directories(root / "long");
    for (int i = 0; i < 40; ++i) {
        const std::string next = i + 1 < 40 ? "chain/l" + std::to_string(i + 1) : "dev/mem";
        fs::create_symlink("../" + down_and_up(300) + next, root / ("chain/l" + std::to_string(i)));
    }
    // One link more than in the other chain: from l1 there are 40 links to follow, which is still
    // allowed, and from l0 there are 41, which gives ELOOP.
    for (int i = 0; i < 41; ++i)
        fs::create_symlink(i + 1 < 41 ? "l" + std::to_string(i + 1) : "/dev/mem", root / ("long/l" + std::to_string(i)));
    fs::create_symlink("/" + deep, root / "deeplink");

    struct Case {
        std::string path;
        std::string opens;  // inside the root; empty: fails with error
        int error;
    };
    auto up = [](int n) {
        std::string path;
        for (int i = 0; i < n; ++i) path += "../";
        return path;
    };
    // From level 600, going up 400 lands on level 200 and finds middle, while 401 lands one level
    // too high and finds nothing. Going up 700 passes the root by 100 steps, which have no effect,
    // so dev/mem is still found.
    const Case cases[] = {
        {"/" + deep + "file", deep + "file", 0},
        {"/" + deep + up(400) + "middle", deep.substr(0, 400) + "middle", 0},
        {"/" + deep + up(401) + "middle", "", ENOENT},
        {"/" + deep + up(400) + deep.substr(0, 800) + "file", deep + "file", 0},
        {"/" + down_and_up(600) + "dev/mem", "dev/mem", 0},
        {"/deeplink/file", deep + "file", 0},
        {"/deeplink/" + up(400) + "middle", deep.substr(0, 400) + "middle", 0},
        {"/deeplink/" + up(700) + "dev/mem", "dev/mem", 0},
        {"/chain/l0", "dev/mem", 0},
        {"/chain/l39", "dev/mem", 0},
        {"/long/l1", "dev/mem", 0},
        {"/long/l0", "", ELOOP},
    };
    Descriptor root_fd(::open(root.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root_fd);
    // What went wrong with a case, or nothing.
    auto fault = [&](const Case &c, Resolver resolver) -> std::string {
        // The fault is returned as text and not raised as a test failure, because the forked child
        // below uses the same check. The path is shortened, as some run to thousands of
        // characters.
        const std::string what = std::string(resolver == Resolver::kernel ? "kernel " : "walk ") + c.path.substr(0, 80);
        errno = 0;
        // Unlike the test above, this opens the file for reading and not just as a path.
        Descriptor fd(open_in_root(root_fd.get(), c.path, O_RDONLY, 0, resolver));
        if (c.opens.empty() && fd) return what + ": opened";
        if (c.opens.empty() && errno != c.error) return what + ": " + strerror(errno);
        if (!c.opens.empty() && !fd) return what + ": " + strerror(errno);
        if (!c.opens.empty() && !(identity_of(fd.get()) == identity_of(root / c.opens))) return what + ": another file";
        return "";
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fault(c, Resolver::kernel), "");
        EXPECT_EQ(fault(c, Resolver::walk), "");
    }

    // However deep the walk, it holds a bounded number of descriptors: a
    // process allowed 320 (which keeps far fewer directories open than the
    // paths go deep) resolves every path the same.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both the soft and the hard limit are lowered, which an ordinary process cannot undo.
        // Doing it in a child leaves the rest of the test run unaffected.
        const struct rlimit few = {320, 320};
        // The child leaves only through _exit, which skips the destructors and exit handlers it
        // inherited from the test program. The codes tell the outcomes apart: 1 is a wrong result,
        // 2 a limit that could not be set, 3 an exception.
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(2);
        try {
            for (const Case &c : cases) {
                const std::string f = fault(c, Resolver::walk);
                if (!f.empty()) {
                    fprintf(stderr, "%s\n", f.c_str());
                    _exit(1);
                }
            }
            _exit(0);
        } catch (...) {
            // An exception must not unwind into the test framework, or the child would carry on as
            // a second copy of the test run.
            _exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so WIFEXITED is checked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
