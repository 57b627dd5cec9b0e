// SPDX-License-Identifier: GPL-2.0-or-later
// Paths inside a machine image: the input builds a tree of directories
// (some hundreds deep), files, FIFOs and links (absolute, climbing, towards
// a directory outside the image that holds the same names) and then names
// paths in it. Every
// path resolves the same by the kernel's openat2 and by the program's own
// walk, and whatever opens lies inside the image; the image's doors never
// block on a FIFO and never open one.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/paths.h"
#include "platform/platform.h"
#include "support.h"
#include "support/kernel_image.h"

namespace fs = std::filesystem;
using platform::Descriptor;
using platform::open_in_root;
using platform::Resolver;

namespace {

// The names the tree and the paths are made of.
constexpr const char *names[] = {"a", "b", "dev", "mem", "unix", "stand"};
constexpr size_t name_count = sizeof names / sizeof names[0];

class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// A directory beside the image with the same names in it, standing for the
// host: nothing in it may ever be opened through the image.
const std::string &outside() {
    static const std::string *dir = [] {
        auto *made = new std::string(fuzz::image_root() + ".outside");
        std::error_code ec;
        fs::create_directories(*made + "/a/b", ec);
        fs::create_directories(*made + "/dev", ec);
        fs::create_directories(*made + "/stand", ec);
        for (const char *file : {"/mem", "/unix", "/dev/mem", "/stand/unix", "/a/b/unix", "/a/mem"}) {
            FILE *f = fopen((*made + file).c_str(), "w");
            if (f) fclose(f);
        }
        tavotest::write_kernel_image(*made + "/unix", {{"mpswp", 0xC0100000}});
        atexit([] {
            std::error_code e;
            fs::remove_all(outside(), e);
        });
        return made;
    }();
    return *dir;
}

// Paths and link targets stay well below the kernel's limit.
constexpr size_t path_budget = 3000;

// Path components: names, "." and "..", runs of hundreds of "a" or "..",
// and now and then the outside directory's own absolute path or a climb out
// of the image towards it.
std::string path_of(Input &in, bool allow_outside) {
    uint8_t shape = in.next();
    std::string path = shape & 1 ? "" : "/";
    if (allow_outside && (shape & 6) == 2) path = outside() + "/";
    if (allow_outside && (shape & 6) == 4) {
        for (int i = 0; i < 8; ++i) path += "../";
        path += outside().substr(1) + "/";
    }
    size_t count = 1 + (shape >> 3) % 4;
    for (size_t i = 0; i < count; ++i) {
        uint8_t c = in.next();
        if (i) path += '/';
        if (c % 8 == 5) {
            // Deeper than a walk keeps directories open.
            const uint8_t run = in.next();
            const char *step = run & 1 ? ".." : "a";
            for (int k = 0; k <= (run >> 1) * 3 && path.size() < path_budget; ++k) path += k ? std::string("/") + step : step;
        } else if (c % 8 == 6)
            path += "..";
        else if (c % 8 == 7)
            path += ".";
        else
            path += names[(c >> 3) % name_count];
    }
    if (shape & 0x80) path += '/';
    return path;
}

struct Identity {
    dev_t dev;
    ino_t ino;
    bool operator<(const Identity &o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

Identity identity_of(const struct stat &st) { return {st.st_dev, st.st_ino}; }

std::set<Identity> tree_of(const std::string &dir) {
    std::set<Identity> found;
    struct stat st;
    if (lstat(dir.c_str(), &st) == 0) found.insert(identity_of(st));
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (lstat(it->path().c_str(), &st) == 0) found.insert(identity_of(st));
    return found;
}

// A descriptor that opened must name something of the image.
void inside_image(int fd, const std::set<Identity> &image) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !image.count(identity_of(st))) __builtin_trap();
}

// The bytes of a kernel image whose symbol has the image's own value.
const std::string &image_kernel() {
    static const std::string *bytes = [] {
        std::string path = fuzz::image_root() + ".kernel";
        tavotest::write_kernel_image(path, {{"mpswp", 0xC0200000}});
        auto *text = new std::string;
        char piece[4096];
        FILE *f = fopen(path.c_str(), "rb");
        for (size_t n; f && (n = fread(piece, 1, sizeof piece, f)) > 0;) text->append(piece, n);
        if (f) fclose(f);
        unlink(path.c_str());
        return text;
    }();
    return *bytes;
}

// A new file of the tree; never through a link, never over what is there.
void make_file(const std::string &full, const std::string &content) {
    int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) abort();
    ::close(fd);
}

void build_entry(Input &in, std::vector<std::string> &dirs) {
    uint8_t kind = in.next();
    const std::string &parent = dirs[in.next() % dirs.size()];
    std::string relative = parent + "/" + names[in.next() % name_count];
    std::string full = fuzz::image_root() + relative;
    switch (kind % 6) {
    case 0:
        if (mkdir(full.c_str(), 0755) == 0) dirs.push_back(relative);
        break;
    case 5: {
        // A chain of directories named "a", a few hundred deep.
        std::string chain = parent;
        for (int depth = 1 + in.next() * 2; depth > 0; --depth) {
            chain += "/a";
            if (mkdir((fuzz::image_root() + chain).c_str(), 0755) != 0 && errno != EEXIST) break;
        }
        dirs.push_back(chain);
        break;
    }
    case 1:
        make_file(full, "data\n");
        break;
    case 2:
        mkfifo(full.c_str(), 0644);
        break;
    case 3:
        make_file(full, image_kernel());
        break;
    default:
        (void)symlink(path_of(in, true).c_str(), full.c_str());
    }
}

// While one lives, the process may open descriptors up to 256 only.
class FewDescriptors {
public:
    FewDescriptors() {
        if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
        struct rlimit few = saved_;
        if (few.rlim_cur == RLIM_INFINITY || few.rlim_cur > 256) few.rlim_cur = 256;
        lowered_ = setrlimit(RLIMIT_NOFILE, &few) == 0;
    }
    ~FewDescriptors() {
        if (lowered_) setrlimit(RLIMIT_NOFILE, &saved_);
    }
    FewDescriptors(const FewDescriptors &) = delete;
    FewDescriptors &operator=(const FewDescriptors &) = delete;

private:
    struct rlimit saved_ = {};
    bool lowered_ = false;
};

void check_path(const std::string &path, int flags, const std::set<Identity> &image) {
    Descriptor root(::open(fuzz::image_root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) abort();
    // The kernel may be unsure of a ".." while renames run elsewhere: it is asked again.
    Descriptor by_kernel;
    int kernel_error = EAGAIN;
    for (int attempt = 0; attempt < 1000 && !by_kernel && kernel_error == EAGAIN; ++attempt) {
        errno = 0;
        by_kernel.reset(open_in_root(root.get(), path, flags, 0, Resolver::kernel));
        kernel_error = errno;
    }
    Descriptor by_walk;
    int walk_error = 0;
    {
        // Few descriptors, so that a walk deeper than some dozens of
        // directories gives descriptors back and takes them again.
        FewDescriptors few;
        errno = 0;
        by_walk.reset(open_in_root(root.get(), path, flags, 0, Resolver::walk));
        walk_error = errno;
    }
    if (static_cast<bool>(by_kernel) != static_cast<bool>(by_walk) || (!by_kernel && kernel_error != walk_error)) {
        fprintf(stderr, "%s (flags %#x): kernel %s, walk %s\n", path.c_str(), static_cast<unsigned>(flags),
                by_kernel ? "opened" : strerror(kernel_error), by_walk ? "opened" : strerror(walk_error));
        __builtin_trap();
    }
    if (!by_kernel) return;
    struct stat a, b;
    if (fstat(by_kernel.get(), &a) != 0 || fstat(by_walk.get(), &b) != 0) abort();
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) __builtin_trap();
    inside_image(by_kernel.get(), image);
}

void check_doors(const std::string &path, const std::set<Identity> &image) {
    // A relative path is the current directory's business, not the image's.
    if (path.empty() || path[0] != '/') return;
    int fd = platform::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) __builtin_trap();
        inside_image(fd, image);
        ::close(fd);
    }
    if (FILE *f = platform::fopen(path.c_str(), "r")) {
        inside_image(fileno(f), image);
        fclose(f);
    }
    struct stat st;
    (void)platform::stat(path.c_str(), &st);
    (void)platform::eaccess(path.c_str(), R_OK);
    // The outside kernel image holds another value: it must never answer.
    uint64_t value = 0;
    if (platform::kernel_symbol(path.c_str(), false, "mpswp", &value) == 0 && value != 0xC0200000) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    (void)outside();
    fuzz::reset_image();
    Input in(data, size);
    std::vector<std::string> dirs = {""};
    // The tree first, up to the first byte with its top bit set.
    while (!in.empty()) {
        uint8_t step = in.next();
        if (step & 0x80) break;
        build_entry(in, dirs);
    }
    fuzz::use_image();
    std::set<Identity> image = tree_of(fuzz::image_root());
    while (!in.empty()) {
        uint8_t how = in.next();
        std::string path = path_of(in, true);
        check_path(path, how & 1 ? O_PATH | O_NOFOLLOW : O_PATH, image);
        check_path(path, O_RDONLY | O_NONBLOCK, image);
        check_doors(path, image);
    }
    return 0;
}
