// SPDX-License-Identifier: GPL-2.0-or-later
// A machine image: a directory that stands for a whole machine, with
// machine.json answering what no file holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/model.h"
#include "platform/image/paths.h"
#include "platform/kernel_image.h"
#include "platform/lapic_page.h"
#include "platform/notes.h"
#include "platform/platform.h"
#include "platform/pnp.h"
#include "platform/linux/shell_command.h"

namespace platform {
namespace {

MachineModel machine;
time_t clock_seconds = 0;
size_t bound_cpu = 0;
bool memory_noted = false;

// A handle that stands for the open Plug-and-Play driver; only this backend's
// ioctl door understands it.
constexpr int pnp_handle = 0x7EDB0000;

// The image root, which every absolute path is resolved inside.
Descriptor image_root_fd;

// Whether a file may be opened for what a report wants of it: a FIFO, a
// socket or a device could block the run forever, or reach the host's own
// hardware, so in an image it counts as a file that cannot be read.
bool openable_type(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

// Resolves a path the program names: an absolute path inside the image as
// under chroot, a relative one from the current directory.
int resolve(const char *path, int flags, mode_t mode = 0) {
    if (path && path[0] == '/') return open_in_root(image_root_fd.get(), path, flags, mode);
    return ::openat(AT_FDCWD, path ? path : "", flags | O_CLOEXEC, mode);
}

int refuse_type() {
    errno = ENXIO;
    return -1;
}

// Opens a file of the image without ever blocking on it. The type is
// looked at through a descriptor that opens nothing, then once more on the
// file actually opened, in case it was replaced in between.
int open_in_image(const char *path, int flags, mode_t mode = 0) {
    struct stat st;
    {
        Descriptor probe(resolve(path, O_PATH));
        if (probe) {
            if (fstat(probe.get(), &st) != 0) return -1;
            if (!openable_type(st.st_mode)) return refuse_type();
        } else if (errno != ENOENT || !(flags & O_CREAT)) {
            return -1;
        }
    }
    Descriptor fd(resolve(path, flags | O_NONBLOCK, mode));
    if (!fd) return -1;
    if (fstat(fd.get(), &st) != 0) return -1;
    if (!openable_type(st.st_mode)) return refuse_type();
    if (!(flags & O_NONBLOCK)) fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

// Runs f on a descriptor that names the file without opening it.
template <typename F>
int with_file(const char *path, F f) {
    Descriptor fd(resolve(path, O_PATH));
    if (!fd) return -1;
    return f(fd.get());
}

// The error with which every open of the path fails on the machine the
// image stands for (its open_errors), or 0.
int open_error(const char *path) {
    if (!path || path[0] != '/' || machine.open_errors.empty()) return 0;
    auto found = machine.open_errors.find(normalize_absolute(path));
    return found == machine.open_errors.end() ? 0 : found->second;
}

int fail_with(int error) {
    errno = error;
    return -1;
}

// What the machine noted at the first open of the path, said there again.
std::set<std::string> files_noted;

void note_first_open(const char *path) {
    if (!path || path[0] != '/' || machine.file_notes.empty()) return;
    auto found = machine.file_notes.find(normalize_absolute(path));
    if (found == machine.file_notes.end() || !files_noted.insert(found->first).second) return;
    for (const std::string &text : found->second) note(text);
}

int image_open(const char *path, int flags) {
    note_first_open(path);
    if (int error = open_error(path)) return fail_with(error);
    return open_in_image(path, flags);
}

// The open flags of an fopen() mode.
int mode_flags(std::string_view mode) {
    bool update = mode.find('+') != std::string_view::npos;
    switch (mode.empty() ? 'r' : mode[0]) {
    case 'w':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return update ? O_RDWR : O_RDONLY;
    }
}

FILE *image_fopen(const char *path, const char *mode) {
    note_first_open(path);
    if (int error = open_error(path)) {
        errno = error;
        return nullptr;
    }
    int fd = open_in_image(path, mode_flags(mode), 0666);
    if (fd < 0) return nullptr;
    FILE *stream = fdopen(fd, mode);
    if (!stream) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return stream;
}

int image_stat(const char *path, struct stat *st) {
    if (with_file(path, [st](int fd) { return ::fstat(fd, st); }) != 0) return -1;
    // The memory files are plain files standing for the character devices.
    std::string nominal = normalize_absolute(path ? path : "");
    if (nominal == "/dev/mem" || nominal == "/dev/kmem") {
        st->st_mode = (st->st_mode & ~S_IFMT) | S_IFCHR;
        st->st_rdev = makedev(1, nominal == "/dev/mem" ? 1 : 2);
    }
    return 0;
}

int image_eaccess(const char *path, int mode) {
    if (int error = open_error(path); error && mode != F_OK) return fail_with(error);
    return with_file(path, [mode](int fd) {
        struct stat st;
        if (::fstat(fd, &st) != 0) return -1;
        if ((mode & (R_OK | W_OK)) && !openable_type(st.st_mode)) return refuse_type();
        return ::faccessat(fd, "", mode, AT_EACCESS | AT_EMPTY_PATH);
    });
}

int image_kernel_symbol(const char *kernel, bool, const char *name, uint64_t *value) {
    Descriptor fd(image_open(kernel, O_RDONLY));
    if (!fd) return -1;
    return elf_symbol(fd.get(), name, value);
}

int image_gethostname(char *name, size_t length) {
    if (!machine.hostname_given) return host_doors.gethostname(name, length);
    if (!machine.hostname) {
        errno = EPERM;
        return -1;
    }
    // A name longer than the buffer is cut to it, as the system call may.
    const std::string &text = *machine.hostname;
    size_t copied = std::min(text.size(), length);
    memcpy(name, text.data(), copied);
    if (copied < length) name[copied] = '\0';
    return 0;
}

time_t image_time() { return clock_seconds; }

void image_ftime(TimeStamp *stamp) {
    stamp->time = clock_seconds;
    stamp->millitm = 0;
}

unsigned image_sleep(unsigned seconds) {
    clock_seconds += seconds;
    return 0;
}

int image_bind_cpu(int cpu) {
    if (cpu == -1) {
        bound_cpu = 0;
        return 0;
    }
    if (cpu < 0 || static_cast<size_t>(cpu) >= machine.cpus.size()) {
        errno = EINVAL;
        return -1;
    }
    bound_cpu = static_cast<size_t>(cpu);
    return 0;
}

long image_num_cpu() { return machine.num_cpu ? *machine.num_cpu : static_cast<long>(machine.cpus.size()); }

void image_cpuid(uint32_t leaf, uint32_t regs[4]) {
    const CpuModel &cpu = machine.cpus[bound_cpu];
    auto found = cpu.cpuid.find(leaf);
    for (int i = 0; i < 4; ++i) regs[i] = found == cpu.cpuid.end() ? 0 : found->second[static_cast<size_t>(i)];
}

void image_rdtsc(uint32_t *low, uint32_t *high) {
    if (machine.rdtsc_forbidden) {
        // The real instruction, made to fault as on a system that forbids it.
        uint32_t lo = 0, hi = 0;
        prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0);
        __asm__ __volatile__(".byte 0x0f, 0x31" : "=a"(lo), "=d"(hi));
        prctl(PR_SET_TSC, PR_TSC_ENABLE, 0, 0, 0);
        *low = lo;
        *high = hi;
        return;
    }
    uint64_t ticks = machine.cpus[bound_cpu].tsc_hz * static_cast<uint64_t>(clock_seconds);
    *low = static_cast<uint32_t>(ticks);
    *high = static_cast<uint32_t>(ticks >> 32);
}

long image_page_size() { return machine.memory.pagesize.value_or(-1); }

long image_memory_pages(MemQuery query) {
    const MemoryModel &m = machine.memory;
    // What the machine's counts noted when first asked, said as it said them.
    if (!memory_noted)
        for (const std::string &text : m.notes) note(text);
    memory_noted = true;
    switch (query) {
    case MemQuery::total:
        return m.total.value_or(-1);
    case MemQuery::usable:
        return m.usable.value_or(-1);
    case MemQuery::general:
        return m.general.value_or(-1);
    case MemQuery::dedicated:
        return m.dedicated.value_or(-1);
    }
    return -1;
}

long image_read_phys(int fd, uint32_t address, void *buffer, size_t count) {
    const CpuModel &cpu = machine.cpus[bound_cpu];
    if (cpu.lapic && starts_in_lapic_page(address)) {
        size_t available = std::min<size_t>(count, lapic_page_end - address);
        auto *out = static_cast<unsigned char *>(buffer);
        for (size_t i = 0; i < available; ++i) {
            uint32_t offset = address - lapic_page + static_cast<uint32_t>(i);
            auto reg = cpu.lapic->find(offset & ~3u);
            uint32_t value = reg == cpu.lapic->end() ? 0 : reg->second;
            out[i] = static_cast<unsigned char>(value >> (8 * (offset & 3u)));
        }
        return static_cast<long>(available);
    }
    return host_doors.read_phys(fd, address, buffer, count);
}

int image_pnp_open(const char *path, int flags) {
    if (int error = open_error(path)) return fail_with(error);
    if (normalize_absolute(path ? path : "") == "/dev/pnp") {
        if (!machine.pnp) {
            errno = ENOENT;
            return -1;
        }
        for (const std::string &text : machine.pnp_notes) note(text);
        return pnp_handle;
    }
    return image_open(path, flags);
}

int image_pnp_ioctl(int fd, unsigned long command, void *argument) {
    if (fd != pnp_handle || !machine.pnp) {
        errno = EBADF;
        return -1;
    }
    return pnp_model_ioctl(*machine.pnp, command, argument);
}

// dev/kmem is a flat file, read as the device is.
long image_read_kvirt(int fd, uint32_t address, void *buffer, size_t count) {
    return host_doors.read_kvirt(fd, address, buffer, count);
}

// A command line the image lists is answered from it; any other runs on the host.
int image_run_command(const char *command, FILE *out, FILE *err) {
    auto found = machine.commands.find(command ? command : "");
    if (found == machine.commands.end()) return run_shell_command(command, out, err);
    const CommandModel &answer = found->second;
    if (!answer.started) return -1;
    fwrite(answer.out.data(), 1, answer.out.size(), out);
    fwrite(answer.err.data(), 1, answer.err.size(), err);
    fflush(err);
    return answer.status;
}

uint64_t image_raw_clock_ns() { return static_cast<uint64_t>(clock_seconds) * 1000000000u; }

const Doors image_doors = {
    "image",
    image_open,
    image_fopen,
    image_stat,
    image_eaccess,
    image_gethostname,
    image_time,
    image_ftime,
    image_sleep,
    image_bind_cpu,
    image_num_cpu,
    image_cpuid,
    image_rdtsc,
    image_page_size,
    image_memory_pages,
    image_kernel_symbol,
    image_read_phys,
    image_pnp_open,
    image_pnp_ioctl,
    image_read_kvirt,
    image_run_command,
    image_raw_clock_ns,
};

// Reads machine.json from the image root: a missing file is the same as {}.
// Like every file of the image it is found inside the root, links included.
std::optional<std::string> read_machine_json(int root_fd, const std::string &file, std::string &error) {
    struct stat st;
    {
        Descriptor probe(open_in_root(root_fd, "machine.json", O_PATH));
        if (!probe) {
            if (errno == ENOENT) return std::string("{}");
            error = file + ": " + strerror(errno);
            return std::nullopt;
        }
        if (fstat(probe.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            error = file + ": not a regular file";
            return std::nullopt;
        }
    }
    Descriptor fd(open_in_root(root_fd, "machine.json", O_RDONLY | O_NONBLOCK));
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = file + ": cannot be read";
        return std::nullopt;
    }
    std::string text;
    char piece[65536];
    for (;;) {
        ssize_t n = read(fd.get(), piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = file + ": cannot be read";
            return std::nullopt;
        }
        if (n == 0) return text;
        text.append(piece, static_cast<size_t>(n));
    }
}

}  // namespace

const Doors *open_image(const char *root, std::string &error) {
    Descriptor root_fd(::open(root, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) {
        error = std::string(root) + ": not a directory";
        return nullptr;
    }
    std::optional<std::string> text = read_machine_json(root_fd.get(), std::string(root) + "/machine.json", error);
    if (!text) return nullptr;
    std::optional<MachineModel> model = parse_machine(*text, error);
    if (!model) {
        error = std::string(root) + "/machine.json: " + error;
        return nullptr;
    }
    machine = std::move(*model);
    image_root_fd = std::move(root_fd);
    clock_seconds = machine.time ? static_cast<time_t>(*machine.time) : host_doors.time();
    bound_cpu = 0;
    memory_noted = false;
    files_noted.clear();
    return &image_doors;
}

}  // namespace platform
