// SPDX-License-Identifier: GPL-2.0-or-later
// Processor services shared with the MP report, and the pieces of the cpu
// report that can be examined on their own: identification, the tables that
// recognise a processor, the cache and feature lines, the speed measurement.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

// Prints the processor-count lines and returns the count (a failed,
// negative count as 1).
int show_num_cpu(FILE *fp);

// Vendor codes; 0 is "not recognised" and, in the tables, "any vendor".
enum : int { vendor_none = 0, vendor_intel = 1, vendor_amd = 2, vendor_cyrix = 3 };

// The identification word a processor answers when it gives none.
inline constexpr uint32_t no_cpu_id = 0xFFFFFFFFu;

// CPUID of the processor the process runs on: regs gets EAX, EBX, ECX, EDX.
uint32_t cpuid(uint32_t leaf, uint32_t regs[4]);
uint32_t get_cpu_id();
// The 12-character vendor string of leaf 0, in a buffer each call overwrites.
const char *get_cpu_vendorid();
uint32_t get_cpu_features();
int get_cpu_vendor(const char *vendor);

// The family the tables compare: 255 for a processor without identification.
unsigned char cpu_family_byte(uint32_t id);
// Index of the first recognised-processor row that accepts the processor, or -1.
int cpu_info_row(uint32_t id, int vendor);
const char *GetMfgrStep(int vendor, unsigned long id);
const char *find_desc(unsigned char descriptor);

// The cpu_cache lines for the four registers of leaf 2.
void print_cpu_cache(FILE *fp, const uint32_t regs[4]);
void report_cpu_cache(FILE *fp);

struct FeatureBit {
    uint32_t mask;
    const char *name;
    const char *description;  // null ends a table
};
// The feature table for the processor, or null when it has none.
const FeatureBit *feature_table(unsigned char family, int vendor);
// The cpu_features lines of a table for a feature word.
void print_cpu_features(FILE *fp, const FeatureBit *table, uint32_t features, bool with_value);
void show_cpu_features(FILE *fp, unsigned char family, int vendor);

// Whole megahertz from two counter readings and the wall-clock stamps that
// enclose them, rounded half up; 0 when no sensible rate results.
unsigned long cpu_speed_mhz(uint64_t start, uint64_t end, const platform::TimeStamp &t0,
                            const platform::TimeStamp &t1);
void rdtsc(uint64_t *counter);
// Megahertz of the processor the process runs on, or 0 when user programs may
// not read the time-stamp counter (then every later call gives 0 as well).
unsigned long calculate_cpu_speed();

// What the report prints of one processor, gathered while bound to it.
struct CpuTurn {
    uint32_t id = 0;
    char vendor_id[16] = {};
    int vendor = vendor_none;
    bool recognised = false;
    uint32_t cache[4] = {};  // leaf 2, gathered for the verbose block
    uint32_t features = 0;   // leaf 1 EDX, likewise
    unsigned long speed = 0;
};

// How the examination binds the process to a processor and lets it go
// (the report: lock_cpu and unlock_cpu).
struct CpuBinding {
    int (*bind)(int cpu);
    void (*unbind)();
};

// Examines processors 0 to n-1 and measures every recognised one across one
// shared sleep: bound to each in turn, its start stamp and counter; one
// sleep; bound to each again, its end counter and stamp. A processor whose
// binding fails in either pass gets a whole turn of its own afterwards, with
// a sleep of its own: examined and measured bound to it if the binding then
// holds, on whichever processor the process runs on if not. A counter that
// may not be read stops the measuring at its first read: every later speed
// is 0 and nothing sleeps for it.
std::vector<CpuTurn> examine_processors(int n, bool verbose_details, const CpuBinding &binding);
