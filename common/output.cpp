// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/output.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/platform.h"

void debug_print(const char *fmt, ...) {
    // Checked before the prefix goes out, so an empty message leaves no bare "DEBUG:" line.
    if (!debug || !fmt || !*fmt) return;
    fputs("\nDEBUG: ", errorFd);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(errorFd, fmt, ap);
    va_end(ap);
    fputc('\n', errorFd);
}

// Unlike debug_print(), this does not depend on the debug setting.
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
    // A null fmt only leaves out the title; the length and the bytes still follow.
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        vfprintf(errorFd, fmt, ap);
        va_end(ap);
    }
    fprintf(errorFd, " length: %lu", length);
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
        // Only a full row equal to the one before it is folded, so a shorter last row is always
        // printed. printed_any keeps the first row from being compared with bytes in front of the
        // data. For 48 equal bytes at 0x100 the output is the row 0100, one "*", and the end
        // address 0130.
        if (printed_any && remaining >= 16 && memcmp(bytes + offset, bytes + offset - 16, 16) == 0) {
            if (!previous_folded) fputs("\n  *", errorFd);
            previous_folded = true;
            continue;
        }
        unsigned long count = remaining < 16 ? remaining : 16;
        fprintf(errorFd, "\n  %4.4lx ", running);
        for (unsigned long i = 0; i < count; ++i) fprintf(errorFd, " %2.2x", bytes[offset + i]);
        // Three blanks stand for each missing byte, which keeps the text column aligned on a short
        // last row.
        for (unsigned long i = count; i < 16; ++i) fputs("   ", errorFd);
        fputs(" :", errorFd);
        for (unsigned long i = 0; i < count; ++i) {
            unsigned char c = bytes[offset + i];
            // A fixed ASCII range, so the locale has no say in what is shown as a dot.
            fputc(c >= 0x20 && c <= 0x7E ? c : '.', errorFd);
        }
        fputc(':', errorFd);
        printed_any = true;
        previous_folded = false;
    }
    // After folded rows at the end, the end address is the only sign of how far they ran.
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
        // Terminates the name even if it filled all 250 bytes.
        host[250] = '\0';
        snprintf(suffix, sizeof suffix, " for %s", host);
    }
    if (const char *text = ctime(&now)) {
        size_t used = strlen(suffix);
        size_t text_length = strlen(text);
        if (text_length > 0) --text_length;  // drop the newline
        // Continues where the host part ended, or at the start if there was none. The longest case
        // is 5 + 250 + 4 + 24 = 283 characters, which fits in suffix.
        snprintf(suffix + used, sizeof suffix - used, " on %.*s", static_cast<int>(text_length), text);
    }
    fprintf(out, "\nReport about %s%s\n\n", name, suffix);
}

namespace {
char *blank_buffer = nullptr;
unsigned blank_capacity = 0;
}  // namespace

// Returns the tail of one long run of blanks, so no call has to write a terminator. With a
// capacity of 160, n = 10 gives the address 150 characters in, followed by ten blanks and the NUL.
const char *spaces(unsigned n) {
    if (n == 0) return "";
    if (!blank_buffer || n >= blank_capacity) {
        free(blank_buffer);
        // The extra 80 saves a new allocation for slightly larger requests: n = 160 gives a
        // capacity of 240.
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

// A failing operator new thus ends the run the same way as a failing Fmalloc().
void install_out_of_memory_handler() { std::set_new_handler([] { out_of_memory(); }); }

void *Fmalloc(size_t size) {
    void *block = malloc(size);
    if (!block) out_of_memory();
    return block;
}

void external_command(FILE *out, const char *command) {
    // Text still buffered here could otherwise appear after the command's output.
    fflush(out);
    fflush(errorFd);
    // Its standard error is the program's own; its exit status is not examined.
    if (platform::run_command(command, out, stderr) < 0) fprintf(out, "cannot run %s\n", command);
}


void reset_output_state() {
    // Pointers handed out by spaces() are invalid from here on.
    free(blank_buffer);
    blank_buffer = nullptr;
    blank_capacity = 0;
}
