// SPDX-License-Identifier: GPL-2.0-or-later
// The doors to the machine. Every file, clock, processor, memory-count,
// driver and shell-command access of the program passes through here, so
// that a report never knows whether it runs on the live machine or on a
// machine image.
//
// One backend is chosen at start-up (select_backend) and kept for the run.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace platform {

// What ftime() fills: whole seconds and a millisecond count.
struct TimeStamp {
    time_t time;
    unsigned short millitm;
};

enum class MemQuery { total, usable, general, dedicated };

struct Doors {
    const char *name;
    // Files. Absolute paths are taken inside the machine image, if any.
    int (*open)(const char *path, int flags);
    FILE *(*fopen)(const char *path, const char *mode);
    int (*stat)(const char *path, struct stat *st);
    int (*eaccess)(const char *path, int mode);
    // Host name and clocks.
    int (*gethostname)(char *name, size_t length);
    time_t (*time)();
    void (*ftime)(TimeStamp *stamp);
    unsigned (*sleep)(unsigned seconds);
    // Processors: binding (-1 unbinds), count, CPUID and the time-stamp counter.
    int (*bind_cpu)(int cpu);
    long (*num_cpu)();
    void (*cpuid)(uint32_t leaf, uint32_t regs[4]);
    void (*rdtsc)(uint32_t *low, uint32_t *high);
    // Memory counts, in pages of page_size() bytes; -1 when unknown.
    long (*page_size)();
    long (*memory_pages)(MemQuery query);
    // Kernel symbols: the value of name in the kernel image the program
    // names (defaulted: the user named none and the default is taken).
    // 0 and the value, or -1 when the symbol cannot be found.
    int (*kernel_symbol)(const char *kernel, bool defaulted, const char *name, uint64_t *value);
    // A read of physical memory on the descriptor of /dev/mem.
    long (*read_phys)(int fd, uint32_t address, void *buffer, size_t count);
    // The Plug-and-Play driver (see pnp.h).
    int (*pnp_open)(const char *path, int flags);
    int (*pnp_ioctl)(int fd, unsigned long command, void *argument);
    // A read of kernel virtual memory on the descriptor of /dev/kmem.
    long (*read_kvirt)(int fd, uint32_t address, void *buffer, size_t count);
    // Runs a shell command line to its end. What it writes to standard output
    // is copied to out; what it writes to standard error goes to err (given
    // stderr, the command simply shares the program's standard error).
    // Returns its exit status (128 + n when signal n ended it), or -1 when it
    // cannot be started.
    int (*run_command)(const char *command, FILE *out, FILE *err);
    // Nanoseconds on a clock that nothing sets or slews, for measuring rates.
    uint64_t (*raw_clock_ns)();
};

// Chooses the backend from TAVOROOT: the live machine when it is unset or
// empty, the machine image it names otherwise. A bad image ends the run
// with one line on standard error and exit status bad_image_status (22).
constexpr int bad_image_status = EINVAL;
void select_backend();

// The backend in use; the live machine until select_backend() says otherwise.
const Doors &doors();

// Puts doors of the program's own in place of the backend in use (the
// capture's recorder, which passes every call on); returns the doors they
// replace, to be put back the same way.
const Doors &replace_backend(const Doors &replacement);

// For tests: select a backend for the image at root ("" for the live
// machine). Returns an error text instead of exiting; empty on success.
std::string try_select_backend(const char *root);

inline int open(const char *path, int flags) { return doors().open(path, flags); }
inline FILE *fopen(const char *path, const char *mode) { return doors().fopen(path, mode); }
inline int stat(const char *path, struct stat *st) { return doors().stat(path, st); }
inline int eaccess(const char *path, int mode) { return doors().eaccess(path, mode); }
inline int gethostname(char *name, size_t length) { return doors().gethostname(name, length); }
inline time_t time() { return doors().time(); }
inline void ftime(TimeStamp *stamp) { doors().ftime(stamp); }
inline unsigned sleep(unsigned seconds) { return doors().sleep(seconds); }
inline int bind_cpu(int cpu) { return doors().bind_cpu(cpu); }
inline long num_cpu() { return doors().num_cpu(); }
inline void cpuid(uint32_t leaf, uint32_t regs[4]) { doors().cpuid(leaf, regs); }
inline void rdtsc(uint32_t *low, uint32_t *high) { doors().rdtsc(low, high); }
inline long page_size() { return doors().page_size(); }
inline long memory_pages(MemQuery query) { return doors().memory_pages(query); }
inline int kernel_symbol(const char *kernel, bool defaulted, const char *name, uint64_t *value) {
    return doors().kernel_symbol(kernel, defaulted, name, value);
}
inline long read_phys(int fd, uint32_t address, void *buffer, size_t count) {
    return doors().read_phys(fd, address, buffer, count);
}
inline int pnp_open(const char *path, int flags) { return doors().pnp_open(path, flags); }
inline int pnp_ioctl(int fd, unsigned long command, void *argument) {
    return doors().pnp_ioctl(fd, command, argument);
}
inline long read_kvirt(int fd, uint32_t address, void *buffer, size_t count) {
    return doors().read_kvirt(fd, address, buffer, count);
}
inline int run_command(const char *command, FILE *out, FILE *err) { return doors().run_command(command, out, err); }
inline uint64_t raw_clock_ns() { return doors().raw_clock_ns(); }

// The live machine's doors, shared by the image backend where a door is the same.
extern const Doors host_doors;

}  // namespace platform
