// The live Linux machine.
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cpuid.h>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <string>

#include "platform/kernel_image.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Answers for the live Linux machine, mostly by passing a request straight to the C library or the
// kernel and returning its result. The functions are reached through the host_doors table at the
// end, from which the image backend also borrows some. Two things are kept between calls: the
// processor set the process started with, and the memory figures, which are read once.
int host_open(const char *path, int flags) { return ::open(path, flags | O_CLOEXEC); }

FILE *host_fopen(const char *path, const char *mode) {
    // The C library's "e" flag sets close-on-exec, as O_CLOEXEC does for host_open(): "r" becomes
    // "re".
    std::string with_cloexec = std::string(mode) + "e";
    return ::fopen(path, with_cloexec.c_str());
}

int host_stat(const char *path, struct stat *st) { return ::stat(path, st); }

int host_eaccess(const char *path, int mode) { return ::eaccess(path, mode); }


int host_gethostname(char *name, size_t length) { return ::gethostname(name, length); }

// The clock is read by system call, not through the vDSO: the vDSO reads the
// time-stamp counter, which faults in a process that forbids itself the counter.
struct timespec realtime() {
    // Zeroed first, so a failed call yields time 0 and not stray stack contents.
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

// Unbinding returns the process to the processors it could use at start.
std::optional<cpu_set_t> starting_affinity;

int host_bind_cpu(int cpu) {
    // Must be saved before the first binding: afterwards the kernel would report only the narrowed
    // set. If the read fails nothing is stored, and the next call tries again.
    if (!starting_affinity) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
        starting_affinity = set;
    }
    if (cpu == -1) return sched_setaffinity(0, sizeof *starting_affinity, &*starting_affinity);
    // CPU_SET needs an index inside the fixed-size set; -1 was already handled above as the
    // request to unbind.
    if (cpu < 0 || cpu >= CPU_SETSIZE) {
        errno = EINVAL;
        return -1;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set);
}

long host_num_cpu() { return sysconf(_SC_NPROCESSORS_ONLN); }

void host_cpuid(uint32_t leaf, uint32_t regs[4]) {
    unsigned a, b, c, d;
    __cpuid(leaf, a, b, c, d);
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
// RAM" ranges of its memory map).
struct MemoryFacts {
    std::optional<uint64_t> total, available, firmware_ram;
};

// The "Key: value kB" lines of /proc/meminfo that the counts use, in bytes.
void read_meminfo(MemoryFacts &facts) {
    std::ifstream in("/proc/meminfo");
    std::string name;
    uint64_t value;
    std::string unit;
    // Stops at the first line that is not a name followed by a number.
    while (in >> name >> value) {
        // Takes the rest of the line, with or without a unit, so that the next name is read from
        // the start of a line.
        std::getline(in, unit);
        if (name == "MemTotal:" && !facts.total) facts.total = value * 1024;
        if (name == "MemAvailable:" && !facts.available) facts.available = value * 1024;
    }
}

void read_firmware_memmap(MemoryFacts &facts) {
    DIR *dir = opendir("/sys/firmware/memmap");
    if (!dir) return;
    uint64_t total = 0;
    bool any = false;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string base = std::string("/sys/firmware/memmap/") + entry->d_name + "/";
        std::ifstream type_file(base + "type");
        std::string type;
        std::getline(type_file, type);
        if (type != "System RAM") continue;
        std::ifstream start_file(base + "start"), end_file(base + "end");
        uint64_t start = 0, end = 0;
        // A range that cannot be read in full, or that ends before it starts, is left out without
        // giving up the others.
        if (!(start_file >> std::hex >> start) || !(end_file >> std::hex >> end) || end < start) continue;
        // The end address is inclusive: 0x0 to 0x9fbff is 0x9fc00 bytes, or 639 KiB.
        total += end - start + 1;
        any = true;
    }
    closedir(dir);
    // Left unset when no range counted, so that host_memory_pages() falls back to MemTotal instead
    // of reporting zero.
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
    // Also keeps the division at the end from having a zero divisor.
    if (page <= 0) return -1;
    const MemoryFacts &facts = memory_facts();
    const std::optional<uint64_t> usable = facts.total;
    const std::optional<uint64_t> total = facts.firmware_ram ? facts.firmware_ram : usable;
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
        // With 4096 MiB from the firmware and a MemTotal of 3900 MiB, 196 MiB are dedicated, or
        // 50176 pages of 4 KiB. Without a firmware map both figures are MemTotal and the result is
        // 0. The comparison keeps the unsigned subtraction from wrapping.
        if (total && usable) bytes = *total >= *usable ? *total - *usable : 0;
        break;
    }
    if (!bytes) return -1;
    // Rounds down to whole pages.
    return static_cast<long>(*bytes / static_cast<uint64_t>(page));
}

int host_kernel_symbol(const char *kernel, bool, const char *name, uint64_t *value) {
    return nlist_symbol(kernel, name, value);
}

// Moves the descriptor's own file position. The result is that of read(), so it may be less than
// count; the image backend uses this too, on its plain dev/mem file.
long host_read_phys(int fd, uint32_t address, void *buffer, size_t count) {
    lseek(fd, static_cast<off_t>(address), SEEK_SET);
    return read(fd, buffer, count);
}

int host_pnp_open(const char *path, int flags) { return ::open(path, flags | O_CLOEXEC); }

int host_pnp_ioctl(int fd, unsigned long command, void *argument) { return ::ioctl(fd, command, argument); }

}  // namespace

// Filled by position, so the order must follow the members of Doors. The compiler would not notice
// host_open and host_pnp_open changing places, since their signatures are the same.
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
};

}  // namespace platform
