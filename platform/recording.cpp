// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/recording.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/notes.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Stands between the program and the backend in use, passing calls on and keeping answers as they
// go by. start_recording installs recording_doors and remembers the doors they replace as inner;
// stop_recording puts those back. Several doors also store what they saw in kept, and bound_cpu,
// followed by the binding door, decides which processor CPUID and local APIC answers are filed
// under. The record stays readable through recording() after the stop, until the next start clears
// it.
Recording kept;
// The doors call through this unchecked, so it must be set whenever they are in use.
const Doors *inner = nullptr;
int bound_cpu = -1;  // -1: not bound, any processor may answer
// When set, receives the commands' standard error text in place of the caller's stream.
FILE *command_errors = nullptr;

// Runs a call of the inner doors, keeping the notes it made; they, and any
// made before it, are handed on to the caller as ever.
template <typename Call>
auto keeping_notes(std::vector<std::string> &into, Call call) {
    // Emptying the list first tells the call's own notes from older ones. With a waiting and b
    // made by the call, only b goes into the record, and the list ends as a, b.
    std::vector<std::string> earlier = take_notes();
    auto result = call();
    // Saved at once, because the bookkeeping below may allocate and change errno before the caller
    // reads it.
    int error = errno;
    std::vector<std::string> made = take_notes();
    for (std::string &text : earlier) note(std::move(text));
    for (std::string &text : made) {
        into.push_back(text);
        note(std::move(text));
    }
    errno = error;
    return result;
}

// The name a path is kept under: absolute ones in normal form.
std::string kept_name(const char *path) { return path[0] == '/' ? normalize_absolute(path) : std::string(path); }

// An open of path, keeping the notes it made as that file's.
template <typename Call>
auto keeping_file_notes(const char *path, Call call) {
    std::vector<std::string> notes;
    auto result = keeping_notes(notes, call);
    int error = errno;
    // Looking up the path creates its entry, so this is done only when there are notes to hold.
    if (!notes.empty() && path) {
        std::vector<std::string> &file_notes = kept.file_notes[kept_name(path)];
        file_notes.insert(file_notes.end(), notes.begin(), notes.end());
    }
    errno = error;
    return result;
}

// Opens of a path that does not exist leave nothing to record: an image
// without the file answers the same.
void note_open(const char *path, bool opened, int error, int fd) {
    if (!path) return;
    std::string named = kept_name(path);
    if (!opened) {
        kept.failed_opens[named] = error;
        return;
    }
    // The memory devices are only flagged as opened; their contents are kept by the read_phys and
    // read_kvirt doors.
    if (named == "/dev/mem") {
        kept.memory_opened = true;
        return;
    }
    if (named == "/dev/kmem") {
        kept.kernel_memory_opened = true;
        return;
    }
    // The open descriptor tells a directory from a file; if fstat fails, the path counts as a
    // file.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        kept.directories.insert(named);
    else
        kept.files.insert(named);
}

int recording_open(const char *path, int flags) {
    int fd = keeping_file_notes(path, [path, flags] { return inner->open(path, flags); });
    int error = errno;
    // Opens for writing are passed on but not recorded, though their notes are.
    if ((flags & O_ACCMODE) == O_RDONLY) note_open(path, fd >= 0, error, fd);
    errno = error;
    return fd;
}

FILE *recording_fopen(const char *path, const char *mode) {
    FILE *stream = keeping_file_notes(path, [path, mode] { return inner->fopen(path, mode); });
    int error = errno;
    // Only the exact mode "r" is recorded; a mode such as "rb" is not.
    if (mode && std::string_view(mode) == "r") note_open(path, stream != nullptr, error, stream ? fileno(stream) : -1);
    errno = error;
    return stream;
}

int recording_stat(const char *path, struct stat *st) { return inner->stat(path, st); }
int recording_eaccess(const char *path, int mode) { return inner->eaccess(path, mode); }
int recording_gethostname(char *name, size_t length) { return inner->gethostname(name, length); }
time_t recording_time() { return inner->time(); }
void recording_ftime(TimeStamp *stamp) { inner->ftime(stamp); }
unsigned recording_sleep(unsigned seconds) { return inner->sleep(seconds); }

int recording_bind_cpu(int cpu) {
    int result = inner->bind_cpu(cpu);
    // A failed binding leaves the process where it was.
    if (result == 0) bound_cpu = cpu < 0 ? -1 : cpu;
    return result;
}

long recording_num_cpu() { return inner->num_cpu(); }

// Answers of an unbound process could come from any processor: only those
// of a bound one are kept.
void recording_cpuid(uint32_t leaf, uint32_t regs[4]) {
    inner->cpuid(leaf, regs);
    if (bound_cpu >= 0) kept.cpuid[bound_cpu][leaf] = {regs[0], regs[1], regs[2], regs[3]};
}

void recording_rdtsc(uint32_t *low, uint32_t *high) { inner->rdtsc(low, high); }
long recording_page_size() { return inner->page_size(); }

long recording_memory_pages(MemQuery query) {
    return keeping_notes(kept.memory_notes, [query] { return inner->memory_pages(query); });
}

int recording_kernel_symbol(const char *kernel, bool defaulted, const char *name, uint64_t *value) {
    int result = inner->kernel_symbol(kernel, defaulted, name, value);
    // Only symbols that were found are kept, since *value has no meaning after a failure.
    if (result == 0 && kernel && name) kept.kernel_symbols[kernel][name] = *value;
    return result;
}

// Keeps one read per start address, the longest. After 16 bytes at an address, a 4-byte read there
// changes nothing, while another of 16 replaces them, so the newest wins a tie.
void keep_longest(std::map<uint32_t, std::vector<uint8_t>> &reads, uint32_t address, const void *buffer, size_t n) {
    std::vector<uint8_t> &bytes = reads[address];
    if (n < bytes.size()) return;
    const auto *from = static_cast<const uint8_t *>(buffer);
    bytes.assign(from, from + n);
}

long recording_read_phys(int fd, uint32_t address, void *buffer, size_t count) {
    long result = inner->read_phys(fd, address, buffer, count);
    if (result <= 0) return result;
    auto n = static_cast<size_t>(result);
    if (starts_in_lapic_page(address)) {
        // The page shows each processor its own local APIC.
        if (bound_cpu < 0) return result;
        RecordedApicPage &page = kept.apic_pages[bound_cpu];
        size_t offset = address - lapic_page;
        // A read may run past the page: one that starts 16 bytes before its end and returns 32
        // puts 16 in this processor's page and files the other 16 under lapic_page_end as ordinary
        // physical memory.
        size_t inside = std::min<size_t>(n, lapic_page_size - offset);
        const auto *from = static_cast<const uint8_t *>(buffer);
        for (size_t i = 0; i < inside; ++i) {
            page.bytes[offset + i] = from[i];
            // Marks the byte as really read, so that a zero read from the page differs from one
            // never read.
            page.seen.set(offset + i);
        }
        if (inside < n) keep_longest(kept.physical, lapic_page_end, from + inside, n - inside);
        return result;
    }
    keep_longest(kept.physical, address, buffer, n);
    return result;
}

int recording_pnp_open(const char *path, int flags) {
    // The driver's answers are asked for by the capture itself; only its
    // notes and a refused open need keeping.
    int fd = keeping_notes(kept.pnp_notes, [path, flags] { return inner->pnp_open(path, flags); });
    int error = errno;
    if (fd < 0 && path) kept.failed_opens[kept_name(path)] = error;
    errno = error;
    return fd;
}

int recording_pnp_ioctl(int fd, unsigned long command, void *argument) {
    return inner->pnp_ioctl(fd, command, argument);
}

long recording_read_kvirt(int fd, uint32_t address, void *buffer, size_t count) {
    long result = inner->read_kvirt(fd, address, buffer, count);
    if (result > 0) keep_longest(kept.kernel_memory, address, buffer, static_cast<size_t>(result));
    return result;
}

// Both streams are caught whole, kept, then handed on.
int recording_run_command(const char *command, FILE *out, FILE *err) {
    char *out_text = nullptr, *err_text = nullptr;
    size_t out_size = 0, err_size = 0;
    FILE *out_copy = open_memstream(&out_text, &out_size);
    FILE *err_copy = open_memstream(&err_text, &err_size);
    // Without both buffers the command still runs, straight to the caller's streams and
    // unrecorded.
    if (!out_copy || !err_copy) {
        if (out_copy) fclose(out_copy);
        if (err_copy) fclose(err_copy);
        free(out_text);
        free(err_text);
        return inner->run_command(command, out, err);
    }
    // err_copy is never stderr, so a backend that uses run_shell_command takes its two-pipe path
    // here and the error text is caught.
    int status = inner->run_command(command, out_copy, err_copy);
    int error = errno;
    // The text pointers and sizes are settled by closing the streams, so this must come before
    // they are read; the buffers are then freed here.
    fclose(out_copy);
    fclose(err_copy);
    // The command line is the key, so a repeated command keeps its latest outcome.
    if (command) {
        if (status >= 0)
            kept.commands[command] = {std::string(out_text, out_size), std::string(err_text, err_size), status};
        else
            kept.commands[command] = CommandModel{.started = false};
    }
    fwrite(out_text, 1, out_size, out);
    fwrite(err_text, 1, err_size, command_errors ? command_errors : err);
    free(out_text);
    free(err_text);
    errno = error;
    return status;
}

uint64_t recording_raw_clock_ns() { return inner->raw_clock_ns(); }

// Entries are matched to the members of Doors by position. Some neighbours share a type, so a swap
// could still compile: recording_num_cpu and recording_page_size have the same signature.
const Doors recording_doors = {
    "recording",
    recording_open,
    recording_fopen,
    recording_stat,
    recording_eaccess,
    recording_gethostname,
    recording_time,
    recording_ftime,
    recording_sleep,
    recording_bind_cpu,
    recording_num_cpu,
    recording_cpuid,
    recording_rdtsc,
    recording_page_size,
    recording_memory_pages,
    recording_kernel_symbol,
    recording_read_phys,
    recording_pnp_open,
    recording_pnp_ioctl,
    recording_read_kvirt,
    recording_run_command,
    recording_raw_clock_ns,
};

}  // namespace

void start_recording(FILE *errors) {
    kept = Recording{};
    command_errors = errors;
    // Counts as unbound whatever binding is in force, so per-processor answers are kept only after
    // a bind through these doors.
    bound_cpu = -1;
    // Needs a stop before the next start: otherwise the doors replaced would be recording_doors,
    // and each would call itself. Only the address is held, so the replaced doors must outlive the
    // recording.
    inner = &replace_backend(recording_doors);
}

void stop_recording() {
    // The old doors return before inner is cleared; without a recording under way, this does
    // nothing.
    if (inner) replace_backend(*inner);
    inner = nullptr;
}

// Refers to the record itself, not a snapshot, so it changes as recording goes on.
const Recording &recording() { return kept; }

}  // namespace platform
