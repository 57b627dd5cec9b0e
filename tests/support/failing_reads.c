// SPDX-License-Identifier: GPL-2.0-or-later
/* Loaded with LD_PRELOAD, makes one file fail to read from a byte on, as a
   disk with a bad block does: TAVOTEST_FAILING_READ="OFFSET:PATH" makes
   every read(), pread() and fread() of PATH end at OFFSET, and those that
   start there or beyond fail with EIO. Other files read as ever. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static int configured = 0;
static dev_t failing_device;
static ino_t failing_inode;
static off_t failing_offset;

static int failing_file(int fd) {
    if (!configured) {
        configured = -1;
        const char *setting = getenv("TAVOTEST_FAILING_READ");
        char *path = NULL;
        struct stat st;
        if (setting) failing_offset = (off_t)strtoll(setting, &path, 10);
        if (path && *path == ':' && stat(path + 1, &st) == 0) {
            failing_device = st.st_dev;
            failing_inode = st.st_ino;
            configured = 1;
        }
    }
    struct stat st;
    return configured == 1 && fstat(fd, &st) == 0 && st.st_dev == failing_device && st.st_ino == failing_inode;
}

/* How much of a read of count bytes at offset may go ahead; -1 with EIO
   where none may. */
static long allowed(off_t offset, size_t count) {
    if (offset >= failing_offset) {
        errno = EIO;
        return -1;
    }
    return (long)((size_t)(failing_offset - offset) < count ? (size_t)(failing_offset - offset) : count);
}

ssize_t read(int fd, void *buffer, size_t count) {
    static ssize_t (*real)(int, void *, size_t);
    if (!real) real = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    if (failing_file(fd)) {
        long n = allowed(lseek(fd, 0, SEEK_CUR), count);
        if (n < 0) return -1;
        count = (size_t)n;
    }
    return real(fd, buffer, count);
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset) {
    static ssize_t (*real)(int, void *, size_t, off_t);
    if (!real) real = (ssize_t (*)(int, void *, size_t, off_t))dlsym(RTLD_NEXT, "pread");
    if (failing_file(fd)) {
        long n = allowed(offset, count);
        if (n < 0) return -1;
        count = (size_t)n;
    }
    return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void *buffer, size_t count, off_t offset) { return pread(fd, buffer, count, offset); }

/* The stream's own reads happen inside the C library, out of reach: the
   request is cut at the offset, and a request there fails as the library
   fails one, with the stream's error flag set. */
size_t fread(void *buffer, size_t size, size_t count, FILE *stream) {
    static size_t (*real)(void *, size_t, size_t, FILE *);
    if (!real) real = (size_t (*)(void *, size_t, size_t, FILE *))dlsym(RTLD_NEXT, "fread");
    if (size && failing_file(fileno(stream))) {
        long n = allowed(ftello(stream), size * count);
        if (n < (long)size) {
            stream->_flags |= _IO_ERR_SEEN;
            errno = EIO;
            return 0;
        }
        count = (size_t)n / size;
    }
    return real(buffer, size, count, stream);
}
