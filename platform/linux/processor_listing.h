// SPDX-License-Identifier: GPL-2.0-or-later
// The processor-status command of a Linux machine: each present processor,
// whether it is on-line and since when, and with -v the processor as Linux
// names it.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What /proc/cpuinfo says of one processor: its "key : value" lines.
using CpuinfoFields = std::map<std::string, std::string, std::less<>>;

// The processors of /proc/cpuinfo text by their "processor" number. Lines
// before the first "processor" line, and a processor listed twice, count
// for nothing.
std::map<long, CpuinfoFields> parse_cpuinfo(std::string_view text);

// The "btime" of /proc/stat text: the moment the machine booted.
std::optional<time_t> boot_time(std::string_view proc_stat);

// A clock in MHz from a frequency in kHz (cpufreq's files) or from
// cpuinfo's "cpu MHz" ("2596.075"), rounded to whole MHz.
std::optional<long> mhz_from_khz(std::string_view khz);
std::optional<long> mhz_from_text(std::string_view mhz);

// What the command prints: one line per processor, or with verbose a block
// per processor.
std::string processor_listing(bool verbose);

}  // namespace platform
