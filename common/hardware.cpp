// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/hardware.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "common/output.h"
#include "platform/platform.h"

namespace {

// A descriptor opened on first use and kept; a failed open is remembered.
struct LazyDevice {
    int fd = -1;
    // The errno of the failed open; 0 while none has been recorded.
    int error = 0;
};

LazyDevice mem_device, kmem_device, iob_device, iod_device;
int mem_major = -1;

// Returns 0 once the device has a descriptor, otherwise a nonzero value with errno set for the
// caller. A recorded error is checked first, so a failed device is neither opened nor complained
// about again until reset_hardware_state.
int open_lazily(LazyDevice &device, int (*opener)(), const char *complaint) {
    if (device.error) {
        errno = device.error;
        return device.error;
    }
    if (device.fd >= 0) return 0;
    int fd = opener();
    if (fd >= 0) {
        device.fd = fd;
        return 0;
    }
    // Saved at once, because error_print may change errno before it is recorded and restored.
    int saved = errno;
    if (complaint) error_print("%s: %s", complaint, strerror(saved));
    device.error = saved;
    errno = saved;
    // A failed opener that left errno at 0 must still not look like success, hence -1.
    return saved ? saved : -1;
}

int open_mem_device() { return platform::open("/dev/mem", O_RDONLY); }
int open_kmem_device() { return platform::open("/dev/kmem", O_RDONLY); }
int open_iob_device() { return open_cdev(major_of_mem(), 3, O_RDWR); }
int open_iod_device() { return open_cdev(major_of_mem(), 5, O_RDWR); }

}  // namespace

int open_mem() { return open_lazily(mem_device, open_mem_device, "Unable to open memory"); }
int open_kmem() { return open_lazily(kmem_device, open_kmem_device, "Unable to open kernel memory"); }
int open_iob() { return open_lazily(iob_device, open_iob_device, nullptr); }
int open_iod() { return open_lazily(iod_device, open_iod_device, nullptr); }

long read_mem(uint32_t address, void *buffer, size_t count) {
    if (open_mem()) return -1;
    return platform::read_phys(mem_device.fd, address, buffer, count);
}

long read_kmem(uint32_t address, void *buffer, size_t count) {
    if (open_kmem()) return -1;
    return platform::read_kvirt(kmem_device.fd, address, buffer, count);
}

int lock_cpu(int cpu) { return platform::bind_cpu(cpu); }

void unlock_cpu() { platform::bind_cpu(-1); }

long read_cpu_mem(int cpu, uint32_t address, void *buffer, size_t count) {
    // Binding costs a migration to the processor: none when the device
    // cannot be opened and so nothing could be read.
    if (open_mem()) return -1;
    // Without the binding the read could run on another processor, so a failure here gives up
    // before reading.
    if (lock_cpu(cpu) != 0) return -1;
    long result = read_mem(address, buffer, count);
    // The binding ends whether or not the read succeeded; result already holds the count or -1.
    unlock_cpu();
    return result;
}

// Only a successful lookup is cached: after a failure mem_major stays -1 and the next call stats
// again.
int major_of_mem() {
    if (mem_major != -1) return mem_major;
    struct stat st;
    // /dev/kmem is tried only when /dev/mem cannot be examined, so st describes whichever answered
    // first.
    if (platform::stat("/dev/mem", &st) != 0 && platform::stat("/dev/kmem", &st) != 0) {
        error_print("Unable to stat /dev/mem or /dev/kmem: %s", strerror(errno));
        return -1;
    }
    if (S_ISCHR(st.st_mode)) {
        mem_major = static_cast<int>(major(st.st_rdev));
        return mem_major;
    }
    error_print("/dev/mem or /dev/kmem not char special: %s", strerror(errno));
    errno = ENOTTY;
    return -1;
}

// No device can be opened by its numbers here, so port access never works.
int open_cdev(int, int, int) { return -1; }

int io_inb(unsigned port, unsigned char *buffer) {
    if (open_iob()) return -1;
    // The port number serves as the file offset, so the seek must come before the transfer.
    lseek(iob_device.fd, static_cast<off_t>(port), SEEK_SET);
    ssize_t ignored = read(iob_device.fd, buffer, 1);
    (void)ignored;
    return 0;
}

int io_ind(unsigned port, uint32_t *buffer) {
    if (open_iod()) return -1;
    lseek(iod_device.fd, static_cast<off_t>(port), SEEK_SET);
    ssize_t ignored = read(iod_device.fd, buffer, 4);
    (void)ignored;
    return 0;
}

int io_outb(unsigned port, int value) {
    if (open_iob()) return -1;
    // Only the low eight bits are kept: 0x1FF becomes 0xFF.
    unsigned char byte = static_cast<unsigned char>(value);
    lseek(iob_device.fd, static_cast<off_t>(port), SEEK_SET);
    ssize_t ignored = write(iob_device.fd, &byte, 1);
    (void)ignored;
    return 0;
}


void reset_hardware_state() {
    // Descriptors are closed before the records are cleared, since the records hold their only
    // copy. Clearing also drops remembered errors, so the next use tries to open each device
    // afresh.
    for (LazyDevice *device : {&mem_device, &kmem_device, &iob_device, &iod_device})
        if (device->fd >= 0) ::close(device->fd);
    mem_device = {};
    kmem_device = {};
    iob_device = {};
    iod_device = {};
    mem_major = -1;
}
