// SPDX-License-Identifier: GPL-2.0-or-later
// The live Linux machine.
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cpuid.h>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel_image.h"
#include "platform/linux/console.h"
#include "platform/linux/kernel.h"
#include "platform/linux/kernel_text.h"
#include "platform/linux/platform_commands.h"
#include "platform/linux/pnp_sysfs.h"
#include "platform/notes.h"
#include "platform/platform.h"
#include "platform/pnp_model.h"
#include "platform/linux/shell_command.h"

namespace platform {
namespace {

int host_open(const char *path, int flags) { return ::open(path, flags | O_CLOEXEC); }

FILE *host_fopen(const char *path, const char *mode) {
    std::string with_cloexec = std::string(mode) + "e";
    // The console's files that Linux keeps none of are answered from what it has configured.
    if (is_console_file(path)) return open_console_file(path, with_cloexec.c_str());
    return ::fopen(path, with_cloexec.c_str());
}

int host_stat(const char *path, struct stat *st) { return ::stat(path, st); }

int host_eaccess(const char *path, int mode) { return ::eaccess(path, mode); }


int host_gethostname(char *name, size_t length) { return ::gethostname(name, length); }

// The clock is read by system call, not through the vDSO: the vDSO reads the
// time-stamp counter, which faults in a process that forbids itself the counter.
struct timespec realtime() {
    struct timespec ts = {0, 0};
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &ts);
    return ts;
}

time_t host_time() { return realtime().tv_sec; }

void host_ftime(TimeStamp *stamp) {
    struct timespec ts = realtime();
    stamp->time = ts.tv_sec;
    stamp->millitm = static_cast<unsigned short>(ts.tv_nsec / 1000000);
}

unsigned host_sleep(unsigned seconds) { return ::sleep(seconds); }

// The processors the process could use at start (a cpuset's, or those
// taskset gave it): it is bound to none other, and unbinding returns it to them.
std::optional<cpu_set_t> starting_affinity;

// Processor n is the n-th online processor, so that processors taken
// offline and gaps in the kernel's numbering are passed over.
int host_bind_cpu(int cpu) {
    if (!starting_affinity) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
        starting_affinity = set;
    }
    if (cpu == -1) return sched_setaffinity(0, sizeof *starting_affinity, &*starting_affinity);
    if (const std::optional<std::vector<int>> &online = online_cpus()) {
        if (cpu < 0 || static_cast<size_t>(cpu) >= online->size()) {
            errno = EINVAL;
            return -1;
        }
        cpu = (*online)[static_cast<size_t>(cpu)];
    }
    if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &*starting_affinity)) {
        errno = EINVAL;
        return -1;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set);
}

long host_num_cpu() {
    if (const std::optional<std::vector<int>> &online = online_cpus()) return static_cast<long>(online->size());
    return sysconf(_SC_NPROCESSORS_ONLN);
}

void host_cpuid(uint32_t leaf, uint32_t regs[4]) {
    unsigned a, b, c, d;
    // Leaves with subleaves answer for subleaf 0, not for whatever ECX held.
    __cpuid_count(leaf, 0, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

void host_rdtsc(uint32_t *low, uint32_t *high) {
    uint32_t lo, hi;
    // Exactly the two-byte instruction: a fault handler steps over it.
    __asm__ __volatile__(".byte 0x0f, 0x31" : "=a"(lo), "=d"(hi));
    *low = lo;
    *high = hi;
}

long host_page_size() { return sysconf(_SC_PAGESIZE); }

// What the memory counts are made of, read once for the run: the kernel's
// MemTotal and MemAvailable, and the RAM the firmware reports (the "System
// RAM" ranges of its memory map). Each file is read with one descriptor,
// closed before the next is opened, so that a run with few descriptors to
// spare reads them all; a source that cannot be read is noted for the debug
// stream, and the figures made of it are unknown rather than made of others.
struct MemoryFacts {
    std::optional<uint64_t> total, available, firmware_ram;
    bool firmware_map_unreadable = false;
};

void note_unreadable(const std::string &path, int error) {
    note("Cannot read " + path + ": " + strerror(error));
}

// The "Key: value kB" lines of /proc/meminfo that the counts use, in bytes.
void read_meminfo(MemoryFacts &facts) {
    KernelText meminfo = read_kernel_text(linux_roots().proc + "/meminfo");
    if (!meminfo.ok()) {
        note_unreadable("/proc/meminfo", meminfo.error);
        return;
    }
    std::string_view rest = meminfo.text;
    while (!rest.empty()) {
        std::string_view line = take_line(rest);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view amount = trimmed(line.substr(colon + 1));
        if (amount.ends_with(" kB")) amount.remove_suffix(3);
        std::optional<int64_t> kib = parse_decimal(amount);
        if (!kib || *kib < 0) continue;
        std::string_view name = line.substr(0, colon);
        // A count whose bytes 64 bits cannot hold is no count: taken
        // wrapped around, it would be a small and wrong one.
        if (static_cast<uint64_t>(*kib) > UINT64_MAX / 1024) continue;
        auto bytes = static_cast<uint64_t>(*kib) * 1024;
        if (name == "MemTotal" && !facts.total) facts.total = bytes;
        if (name == "MemAvailable" && !facts.available) facts.available = bytes;
    }
}

void read_firmware_memmap(MemoryFacts &facts) {
    const std::string memmap = linux_roots().sys + "/firmware/memmap";
    const std::string named = "/sys/firmware/memmap";
    DirectoryNames entries = directory_names(memmap);
    if (entries.error) {
        // A kernel without the map: the kernel's total stands for the RAM.
        if (entries.error == ENOENT) return;
        note_unreadable(named, entries.error);
        facts.firmware_map_unreadable = true;
        return;
    }
    uint64_t total = 0;
    bool any = false;
    for (const std::string &entry : entries.names) {
        std::string fields[3];
        const char *files[3] = {"type", "start", "end"};
        for (int i = 0; i < 3; ++i) {
            KernelText field = read_kernel_text(memmap + "/" + entry + "/" + files[i]);
            if (!field.ok()) {
                note_unreadable(named + "/" + entry + "/" + files[i], field.error);
                facts.firmware_map_unreadable = true;
                return;
            }
            fields[i] = trimmed(field.text);
            if (i == 0 && fields[0] != "System RAM") break;
        }
        if (fields[0] != "System RAM") continue;
        std::optional<uint64_t> start = parse_hex(fields[1]), end = parse_hex(fields[2]);
        if (!start || !end || *end < *start) continue;
        // The sum, and one range of the whole space, can pass what 64 bits
        // hold; the total is then unknown rather than what wrapped around.
        uint64_t span = *end - *start;
        if (span == UINT64_MAX || total > UINT64_MAX - (span + 1)) {
            note("Cannot count " + named + ": its System RAM is more than 64 bits hold");
            facts.firmware_map_unreadable = true;
            return;
        }
        total += span + 1;
        any = true;
    }
    if (any) facts.firmware_ram = total;
}

const MemoryFacts &memory_facts() {
    static const MemoryFacts facts = [] {
        MemoryFacts f;
        read_meminfo(f);
        read_firmware_memmap(f);
        return f;
    }();
    return facts;
}

long host_memory_pages(MemQuery query) {
    long page = host_page_size();
    if (page <= 0) return -1;
    const MemoryFacts &facts = memory_facts();
    const std::optional<uint64_t> usable = facts.total;
    const std::optional<uint64_t> total =
        facts.firmware_ram ? facts.firmware_ram : facts.firmware_map_unreadable ? std::nullopt : usable;
    std::optional<uint64_t> bytes;
    switch (query) {
    case MemQuery::total:
        bytes = total;
        break;
    case MemQuery::usable:
        bytes = usable;
        break;
    case MemQuery::general:
        bytes = facts.available;
        break;
    case MemQuery::dedicated:
        if (total && usable) bytes = *total >= *usable ? *total - *usable : 0;
        break;
    }
    if (!bytes) return -1;
    return static_cast<long>(*bytes / static_cast<uint64_t>(page));
}

// No kernel image at the default path: a Linux machine keeps none there, and
// the running kernel answers instead.
bool no_kernel_image(const char *kernel) {
    struct stat st;
    return ::stat(kernel, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// A kernel image is a file: a FIFO could block the run for good and a
// device would be read as one, so either counts as a file that cannot be
// read (ENXIO), as in a machine image. The type is looked at through a
// descriptor that opens nothing, then on the file opened, in case it was
// replaced in between.
bool kernel_image_type(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

int open_kernel_image(const char *kernel) {
    struct stat st;
    int probe = ::open(kernel, O_PATH | O_CLOEXEC);
    if (probe < 0) return -1;
    bool file = fstat(probe, &st) == 0 && kernel_image_type(st.st_mode);
    ::close(probe);
    int fd = file ? ::open(kernel, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd >= 0 && fstat(fd, &st) == 0 && kernel_image_type(st.st_mode)) return fd;
    if (fd >= 0) ::close(fd);
    if (!file || fd >= 0) errno = ENXIO;
    return -1;
}

int host_kernel_symbol(const char *kernel, bool defaulted, const char *name, uint64_t *value) {
    if (defaulted && no_kernel_image(kernel)) return running_kernel_symbol(name, value);
    int fd = open_kernel_image(kernel);
    if (fd < 0) return -1;
    int result = elf_symbol(fd, name, value);
    ::close(fd);
    return result;
}

bool is_device(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

// Inside the local APIC page the device answers register by register; a
// plain file standing for memory holds no such device.
long host_read_phys(int fd, uint32_t address, void *buffer, size_t count) {
    if (touches_lapic_page(address, count) && is_device(fd)) {
        return read_with_lapic_registers(address, buffer, count, [fd](uint64_t at, void *into, size_t n) {
            return static_cast<long>(pread(fd, into, n, static_cast<off_t>(at)));
        });
    }
    lseek(fd, static_cast<off_t>(address), SEEK_SET);
    return read(fd, buffer, count);
}

// The Plug-and-Play driver: Linux has no /dev/pnp, but its PnP layer lists
// the devices in sysfs. The open builds the driver's model from them once
// and hands out a descriptor of that directory, kept open like the device's
// would be; the driver's commands on it are answered from the model.
struct LinuxPnpDriver {
    int fd = -1;
    PnpModel model;
};
std::optional<LinuxPnpDriver> linux_pnp;

constexpr char pnp_device[] = "/dev/pnp";

int host_pnp_open(const char *path, int flags) {
    if (path && strcmp(path, pnp_device) == 0) {
        std::string devices = linux_roots().sys + "/bus/pnp/devices";
        int fd = ::open(devices.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::vector<std::string> notes;
        std::optional<PnpModel> model = fd >= 0 ? linux_pnp_model(devices, notes) : std::nullopt;
        for (std::string &text : notes) note(std::move(text));
        if (model) {
            if (linux_pnp) ::close(linux_pnp->fd);
            linux_pnp = LinuxPnpDriver{fd, std::move(*model)};
            return fd;
        }
        if (fd >= 0) ::close(fd);
    }
    return ::open(path, flags | O_CLOEXEC);
}

int host_pnp_ioctl(int fd, unsigned long command, void *argument) {
    if (linux_pnp && fd == linux_pnp->fd) return pnp_model_ioctl(linux_pnp->model, command, argument);
    return ::ioctl(fd, command, argument);
}

long host_read_kvirt(int fd, uint32_t address, void *buffer, size_t count) {
    lseek(fd, static_cast<off_t>(address), SEEK_SET);
    return read(fd, buffer, count);
}

// The platform commands Linux lacks are answered from what it knows; every
// other command line runs through the shell.
int host_run_command(const char *command, FILE *out, FILE *err) {
    if (const PlatformCommand *answered = find_platform_command(command))
        return answer_platform_command(*answered, out);
    return run_shell_command(command, out, err);
}

// By system call, like the real-time clock: the vDSO would read the counter.
uint64_t host_raw_clock_ns() {
    struct timespec ts = {0, 0};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

void forget_starting_affinity_for_tests() { starting_affinity.reset(); }

const Doors host_doors = {
    "host",
    host_open,
    host_fopen,
    host_stat,
    host_eaccess,
    host_gethostname,
    host_time,
    host_ftime,
    host_sleep,
    host_bind_cpu,
    host_num_cpu,
    host_cpuid,
    host_rdtsc,
    host_page_size,
    host_memory_pages,
    host_kernel_symbol,
    host_read_phys,
    host_pnp_open,
    host_pnp_ioctl,
    host_read_kvirt,
    host_run_command,
    host_raw_clock_ns,
};

}  // namespace platform
