// Common services shared by the front end and every report: settings,
// diagnostics, output helpers, hardware access, kernel symbols, data files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Process-wide settings, written only while the options are parsed.
extern int verbose;
extern int debug;
extern int silent;
extern int sanity;
extern const char *lib_dir;
extern const char *KernelName;
extern const char **report_list;
extern FILE *errorFd;

extern const char Yes[];
extern const char No[];

// Output and diagnostics.
void debug_print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void error_print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void debug_dump(const void *data, unsigned long length, unsigned long address, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
void report_when(FILE *out, const char *name);
const char *spaces(unsigned n);
void *Fmalloc(size_t size);
[[noreturn]] void out_of_memory();
void install_out_of_memory_handler();
void external_command(FILE *out, const char *command);

// Hardware access. Readers return the byte count read, or -1.
int open_mem();
int open_kmem();
int open_iob();
int open_iod();
long read_mem(uint32_t address, void *buffer, size_t count);
long read_kmem(uint32_t address, void *buffer, size_t count);
long read_cpu_mem(int cpu, uint32_t address, void *buffer, size_t count);
int lock_cpu(int cpu);
void unlock_cpu();
int major_of_mem();
int open_cdev(int major, int minor, int flags);
int io_inb(unsigned port, unsigned char *buffer);
int io_ind(unsigned port, uint32_t *buffer);
int io_outb(unsigned port, int value);

// Kernel symbols and variables.
int SetKernelName();
int get_kaddr(const char *name, uint32_t *address);
int read_kvar(const char *name, void *buffer, size_t count);
int read_kvar_d(const char *name, uint32_t *value);
int is_mp_kernel();
int get_num_cpu();

// Data files.
extern const char lib_dir_env[];
extern const char dflt_lib_dir[];
const char *get_lib_file_name(const char *file);

// Forget every lazily opened descriptor and cached answer (for tests that
// exercise the services more than once in one process).
void reset_util_state();
