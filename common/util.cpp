/*
 * Supplies the services reports build on: diagnostics, padding and allocation, device access,
 * kernel variables and paths of data files. A kernel variable is read in stages: its name becomes
 * an address through the kernel image's symbol table, and that address is then read through
 * /dev/kmem. Devices are opened on first use and their descriptors shared by later calls, while
 * the processor type and the memory device's major number are kept once known. Several functions
 * return pointers into static buffers that a later call may overwrite or free, so this state is
 * not meant for concurrent use. reset_util_state() drops the descriptors and cached answers.
 */
#include "common/util.h"

#include <fcntl.h>
#include <nlist.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>
#include <string>

#include "platform/platform.h"

// ---------------------------------------------------------------------------
// Output and diagnostics

void debug_print(const char *fmt, ...) {
    // The debug setting is tested first, so with it off a call costs no formatting.
    if (!debug || !fmt || !*fmt) return;
    fputs("\nDEBUG: ", errorFd);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(errorFd, fmt, ap);
    va_end(ap);
    fputc('\n', errorFd);
}

// Printed whatever the debug setting is; only a null or empty format is ignored.
void error_print(const char *fmt, ...) {
    if (!fmt || !*fmt) return;
    fputs("ERROR: ", errorFd);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(errorFd, fmt, ap);
    va_end(ap);
    fputc('\n', errorFd);
}

void debug_dump(const void *data, unsigned long length, unsigned long address, const char *fmt, ...) {
    if (!debug) return;
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        vfprintf(errorFd, fmt, ap);
        va_end(ap);
    }
    fprintf(errorFd, " length: %lu", length);
    // With no bytes to show, data is never touched and may be null.
    if (length == 0) {
        fputc('\n', errorFd);
        return;
    }
    const auto *bytes = static_cast<const unsigned char *>(data);
    bool printed_any = false;
    bool previous_folded = false;
    unsigned long running = address;
    for (unsigned long offset = 0; offset < length; offset += 16, running += 16) {
        unsigned long remaining = length - offset;
        // A row is folded when it repeats the 16 bytes before it. The first row has no
        // predecessor, and a last row under 16 bytes is never folded.
        if (printed_any && remaining >= 16 && memcmp(bytes + offset, bytes + offset - 16, 16) == 0) {
            // One star stands for a whole series of equal rows; the next different row starts a
            // new series.
            if (!previous_folded) fputs("\n  *", errorFd);
            previous_folded = true;
            continue;
        }
        unsigned long count = remaining < 16 ? remaining : 16;
        fprintf(errorFd, "\n  %4.4lx ", running);
        for (unsigned long i = 0; i < count; ++i) fprintf(errorFd, " %2.2x", bytes[offset + i]);
        // Fills the hex column of a short row: with 5 bytes left, 11 groups of three blanks
        // follow.
        for (unsigned long i = count; i < 16; ++i) fputs("   ", errorFd);
        fputs(" :", errorFd);
        for (unsigned long i = 0; i < count; ++i) {
            unsigned char c = bytes[offset + i];
            fputc(c >= 0x20 && c <= 0x7E ? c : '.', errorFd);
        }
        fputc(':', errorFd);
        printed_any = true;
        previous_folded = false;
    }
    // Shows where the data ended when its last rows were folded into a star.
    if (previous_folded) fprintf(errorFd, "\n  %4.4lx ", address + length);
    fputc('\n', errorFd);
    fflush(errorFd);
}

void report_when(FILE *out, const char *name) {
    time_t now = platform::time();
    char suffix[320];
    char host[251];
    suffix[0] = '\0';
    if (platform::gethostname(host, 250) == 0) {
        // gethostname() need not terminate a name that fills the space it was given.
        host[250] = '\0';
        snprintf(suffix, sizeof suffix, " for %s", host);
    }
    if (const char *text = ctime(&now)) {
        size_t used = strlen(suffix);
        size_t text_length = strlen(text);
        if (text_length > 0) --text_length;  // drop the newline
        // The precision leaves out the newline that ctime() puts at the end of its text.
        snprintf(suffix + used, sizeof suffix - used, " on %.*s", static_cast<int>(text_length), text);
    }
    fprintf(out, "\nReport about %s%s\n\n", name, suffix);
}

namespace {
char *blank_buffer = nullptr;
unsigned blank_capacity = 0;
}  // namespace

// Hands out the last n blanks of a shared buffer. The result must be used or copied before the
// next call, which may free that buffer to make a larger one.
const char *spaces(unsigned n) {
    if (n == 0) return "";
    // Capacity counts blanks without the NUL. A first call with n = 100 allocates for 180, and n =
    // 180 then forces a new buffer of 260.
    if (!blank_buffer || n >= blank_capacity) {
        free(blank_buffer);
        unsigned capacity = n + 80;
        if (capacity < 160) capacity = 160;
        blank_buffer = static_cast<char *>(Fmalloc(static_cast<size_t>(capacity) + 1));
        memset(blank_buffer, ' ', capacity);
        blank_buffer[capacity] = '\0';
        blank_capacity = capacity;
    }
    return blank_buffer + (blank_capacity - n);
}

void out_of_memory() {
    static const char message[] = "Cannot allocate memory\n";
    // write() rather than stdio: there may be no memory left for a buffer.
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    exit(12);  // flushes what the reports already wrote
}

// Sends failures of operator new to the same exit as Fmalloc().
void install_out_of_memory_handler() { std::set_new_handler([] { out_of_memory(); }); }

// Never returns null on failure, so callers use the block unchecked; they release it with free().
void *Fmalloc(size_t size) {
    void *block = malloc(size);
    if (!block) out_of_memory();
    return block;
}

void external_command(FILE *out, const char *command) {
    // The command writes through its own descriptors, so text pending in either stream must go out
    // first to stay in order.
    fflush(out);
    fflush(errorFd);
    FILE *pipe = popen(command, "r");
    if (!pipe) {
        fprintf(out, "cannot run %s\n", command);
        return;
    }
    // Raw pieces, so that a NUL byte in the output is copied too.
    char piece[1024];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, pipe)) > 0) fwrite(piece, 1, n, out);
    // Waits for the command to end, so its output is complete before the report goes on.
    pclose(pipe);
}

// ---------------------------------------------------------------------------
// Hardware access

namespace {

// A descriptor opened on first use and kept; a failed open is remembered.
struct LazyDevice {
    // At most one of the two is set: fd is -1 until an open succeeds, and error holds the errno of
    // a failed one.
    int fd = -1;
    int error = 0;
};

LazyDevice mem_device, kmem_device, iob_device, iod_device;
// Stays -1 after a failure, so the next call to major_of_mem() tries again.
int mem_major = -1;

// Returns 0 when device.fd is ready for use and nonzero otherwise. A remembered failure returns
// before the opener runs, so its complaint is printed once; a null complaint keeps the failure
// silent.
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
    // Saved at once, because printing the complaint may change errno.
    int saved = errno;
    if (complaint) error_print("%s: %s", complaint, strerror(saved));
    device.error = saved;
    errno = saved;
    return saved ? saved : -1;
}

int open_mem_device() { return platform::open("/dev/mem", O_RDONLY); }
int open_kmem_device() { return platform::open("/dev/kmem", O_RDONLY); }
// Opened for both directions, because io_inb() and io_outb() share this descriptor.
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
    // The descriptor is shared between calls, so its position is wherever the last read left it
    // and must be set each time.
    lseek(kmem_device.fd, static_cast<off_t>(address), SEEK_SET);
    return read(kmem_device.fd, buffer, count);
}

int lock_cpu(int cpu) { return platform::bind_cpu(cpu); }

// Nothing here remembers an earlier binding, so pairs of lock_cpu() and unlock_cpu() should not be
// nested.
void unlock_cpu() { platform::bind_cpu(-1); }

// Binds to the processor before reading, so that the read is made from there. If the binding
// fails, nothing is read.
long read_cpu_mem(int cpu, uint32_t address, void *buffer, size_t count) {
    if (lock_cpu(cpu) != 0) return -1;
    long result = read_mem(address, buffer, count);
    // Reached whether or not the read worked, so a failed read does not leave the process bound.
    unlock_cpu();
    return result;
}

int major_of_mem() {
    if (mem_major != -1) return mem_major;
    struct stat st;
    // /dev/kmem is tried only when /dev/mem fails; st then describes whichever one answered.
    if (platform::stat("/dev/mem", &st) != 0 && platform::stat("/dev/kmem", &st) != 0) {
        error_print("Unable to stat /dev/mem or /dev/kmem: %s", strerror(errno));
        return -1;
    }
    // st_rdev names a device only for device files, so the type is checked before the major number
    // is taken.
    if (S_ISCHR(st.st_mode)) {
        mem_major = static_cast<int>(major(st.st_rdev));
        return mem_major;
    }
    error_print("/dev/mem or /dev/kmem not char special: %s", strerror(errno));
    // Set after the message, since printing may change errno.
    errno = ENOTTY;
    return -1;
}

// No device can be opened by its numbers here, so port access never works.
int open_cdev(int, int, int) { return -1; }

int io_inb(unsigned port, unsigned char *buffer) {
    if (open_iob()) return -1;
    // The port number is the file offset: port 0x70 is read at offset 0x70.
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
    // Only the low eight bits go out: 0x1FF is written as 0xFF.
    unsigned char byte = static_cast<unsigned char>(value);
    lseek(iob_device.fd, static_cast<off_t>(port), SEEK_SET);
    ssize_t ignored = write(iob_device.fd, &byte, 1);
    (void)ignored;
    return 0;
}

// ---------------------------------------------------------------------------
// Kernel symbols and variables

namespace {

int mp_kernel_answer = -1;

// The symbol's value through nlist(); 0 when the file cannot be read, lacks
// the symbol, or the value does not fit in the 32-bit addresses the readers use.
uint32_t lookup_symbol(const std::string &path, const char *name) {
    // nlist() takes a list ended by an entry without a name; the second, zeroed entry is that end.
    struct nlist entries[2];
    // The result of nlist() is not looked at: a value still zero after the call is what reports
    // failure.
    memset(entries, 0, sizeof entries);
    entries[0].n_name = const_cast<char *>(name);
    nlist(path.c_str(), entries);
    unsigned long value = static_cast<unsigned long>(entries[0].n_value);
    return value <= 0xFFFFFFFFul ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

int SetKernelName() {
    // The default is stored in the shared setting, so later look-ups use it too.
    if (!KernelName) KernelName = "/unix";
    return 0;
}

int get_kaddr(const char *name, uint32_t *address) {
    if (SetKernelName() != 0) return -1;
    uint32_t value = lookup_symbol(platform::host_path(KernelName), name);
    // No symbol at address 0 can be reported, since 0 already means failure; *address keeps its
    // old value then.
    if (value == 0) {
        debug_print("get_kaddr(%s) fail", name);
        return -1;
    }
    *address = value;
    debug_print("get_kaddr(%s) 0x%.8x", name, value);
    return 0;
}

int read_kvar(const char *name, void *buffer, size_t count) {
    uint32_t address;
    if (get_kaddr(name, &address) != 0) return -1;
    long n = read_kmem(address, buffer, count);
    // Fewer bytes than asked for is a failure, so callers never take a partial value for a whole
    // one.
    return n == static_cast<long>(count) ? 0 : -1;
}

int read_kvar_d(const char *name, uint32_t *value) {
    unsigned char bytes[4];
    if (read_kvar(name, bytes, sizeof bytes) != 0) return -1;
    // Assembled byte by byte, low byte first, so neither alignment nor the host's byte order
    // matters.
    uint32_t v = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    *value = v;
    debug_print("read_kvar_d(%s) 0x%.8x", name, v);
    return 0;
}

int is_mp_kernel() {
    if (mp_kernel_answer < 0) {
        uint32_t address;
        // Asks only whether the symbol exists. Any failure, an unreadable image included, is kept
        // as 0 and not tried again before a reset.
        mp_kernel_answer = get_kaddr("mpswp", &address) == 0 ? 1 : 0;
    }
    return mp_kernel_answer;
}

int get_num_cpu() { return static_cast<int>(platform::num_cpu()); }

// ---------------------------------------------------------------------------
// Data files

const char lib_dir_env[] = "TAVOLIBDIR";
const char dflt_lib_dir[] = "/usr/lib/tavo";

namespace {
char *path_buffer = nullptr;
size_t path_capacity = 0;
}  // namespace

// Looks in lib_dir, else in the directory from the environment, else in a series of default
// places. The path lives in a buffer the next call overwrites, so callers that keep it must copy
// it. Null means an empty name or no memory.
const char *get_lib_file_name(const char *file) {
    if (!file || !*file) return nullptr;
    const char *env = getenv(lib_dir_env);
    // A variable set to nothing counts as unset, so the default places are still searched.
    if (env && !*env) env = nullptr;
    const char *dir = lib_dir ? lib_dir : env ? env : dflt_lib_dir;
    // Room for the slash and the NUL, with three to spare: for "/usr/lib/tavo" and "eisa.cfg" this
    // is 13 + 8 + 5 = 26, and the path takes 23.
    size_t needed = strlen(dir) + strlen(file) + 5;
    if (!path_buffer || path_capacity < needed) {
        free(path_buffer);
        path_buffer = static_cast<char *>(malloc(needed + 128));
        if (!path_buffer) {
            // The pointer is null now, so the capacity must agree for the next call.
            path_capacity = 0;
            errno = ENOMEM;
            return nullptr;
        }
        path_capacity = needed + 128;
    }
    // A directory chosen by the user is final: the path is returned unchecked and no default place
    // is tried.
    if (lib_dir || env) {
        snprintf(path_buffer, path_capacity, "%s/%s", dir, file);
        return path_buffer;
    }
    snprintf(path_buffer, path_capacity, "%s", file);
    if (platform::eaccess(path_buffer, R_OK) == 0) return path_buffer;
    // Adding 1 skips the leading slash, which makes the path relative to the current directory:
    // "usr/lib/tavo/eisa.cfg".
    snprintf(path_buffer, path_capacity, "%s/%s", dflt_lib_dir + 1, file);
    if (platform::eaccess(path_buffer, R_OK) == 0) return path_buffer;
    // The last candidate is not tested; a missing file shows up when the caller opens it.
    snprintf(path_buffer, path_capacity, "%s/%s", dflt_lib_dir, file);
    return path_buffer;
}

void reset_util_state() {
    for (LazyDevice *device : {&mem_device, &kmem_device, &iob_device, &iod_device})
        if (device->fd >= 0) ::close(device->fd);
    // This also clears a remembered failure, so the next use tries to open the device again.
    mem_device = {};
    kmem_device = {};
    iob_device = {};
    iod_device = {};
    mem_major = -1;
    mp_kernel_answer = -1;
    free(blank_buffer);
    blank_buffer = nullptr;
    blank_capacity = 0;
}
