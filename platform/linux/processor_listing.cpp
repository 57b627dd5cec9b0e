// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/processor_listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/linux/kernel.h"
#include "platform/linux/kernel_text.h"

namespace platform {
namespace {

// Builds the text of a processor status listing from the kernel's sysfs and proc files.
// processor_listing first settles which processors exist, then asks the state of each and prints
// either a line apiece or, when verbose, a block with model, clock and floating point details.
// Those details come from /proc/cpuinfo, parsed once into a map by processor number, with cpufreq
// preferred for the clock. A source that is missing or garbled leads to the next one or to a
// shorter text; only the lack of a processor list ends the listing.
constexpr std::string_view cpu_directory = "/devices/system/cpu";

std::string cpu_file(std::string_view name) { return linux_roots().sys + std::string(cpu_directory) + "/" + std::string(name); }

// The processors the kernel knows of: present ones, or where it does not
// say, the possible or the online ones.
std::optional<std::vector<int>> listed_processors(std::string &why_not) {
    // The first list that can be read and parsed wins. why_not keeps the first failure, the one
    // about the preferred file, and may be filled even on success, so it has meaning only when
    // nullopt is returned.
    for (const char *list : {"present", "possible", "online"}) {
        KernelText text = read_kernel_text(cpu_file(list));
        if (text.ok()) {
            if (std::optional<std::vector<int>> cpus = parse_cpu_list(text.text)) return cpus;
            if (why_not.empty()) why_not = "/sys/devices/system/cpu/" + std::string(list) + ": not a processor list";
        } else if (why_not.empty()) {
            why_not = "/sys/devices/system/cpu/" + std::string(list) + ": " + strerror(text.error);
        }
    }
    return std::nullopt;
}

// A processor without an online file cannot be taken off-line (the boot
// processor, as a rule); one whose file is garbled is asked of the list.
bool is_online(int cpu, const std::optional<std::vector<int>> &online) {
    KernelText text = read_kernel_text(cpu_file("cpu" + std::to_string(cpu) + "/online"));
    if (text.ok()) {
        std::string_view value = trimmed(text.text);
        if (value == "1") return true;
        if (value == "0") return false;
    }
    // With neither a usable file nor a list the processor counts as on-line. The binary search
    // needs the list in ascending order.
    return !online || std::binary_search(online->begin(), online->end(), cpu);
}

// A missing key and an empty value both come back as an empty view. The view points into fields,
// which must outlive it.
std::string_view field(const CpuinfoFields &fields, std::string_view key) {
    auto found = fields.find(key);
    return found == fields.end() ? std::string_view{} : std::string_view(found->second);
}

// cpufreq's current frequency, or its nominal one, else cpuinfo's.
std::optional<long> clock_mhz(int cpu, const CpuinfoFields &fields) {
    const std::string cpufreq = "cpu" + std::to_string(cpu) + "/cpufreq/";
    // These files are in kHz while cpuinfo gives MHz, hence the two converters. A value that is
    // unreadable, garbled or not positive moves on to the next source.
    for (const char *name : {"scaling_cur_freq", "base_frequency"}) {
        KernelText text = read_kernel_text(cpu_file(cpufreq + name));
        if (std::optional<long> mhz = text.ok() ? mhz_from_khz(text.text) : std::nullopt) return mhz;
    }
    return mhz_from_text(field(fields, "cpu MHz"));
}

// "  The NAME processor (VENDOR family F model M stepping S) operates at
// N MHz,\n\tand has a floating point unit.\n", of what is known.
std::string processor_details(int cpu, const CpuinfoFields &fields) {
    std::string line = "  The ";
    if (std::string_view name = field(fields, "model name"); !name.empty()) line += printable(name) + " ";
    line += "processor";
    // Collected first and joined afterwards, so that absent fields leave neither stray blanks nor
    // empty brackets: with only family 6 and stepping 3 known the text is "(family 6 stepping 3)".
    std::vector<std::string> identity;
    if (std::string_view vendor = field(fields, "vendor_id"); !vendor.empty()) identity.push_back(printable(vendor));
    for (auto [key, label] : {std::pair{"cpu family", "family"}, {"model", "model"}, {"stepping", "stepping"}})
        if (std::string_view value = field(fields, key); !value.empty())
            identity.push_back(std::string(label) + " " + printable(value));
    if (!identity.empty()) {
        line += " (";
        for (size_t i = 0; i < identity.size(); ++i) line += (i ? " " : "") + identity[i];
        line += ")";
    }
    if (std::optional<long> mhz = clock_mhz(cpu, fields)) line += " operates at " + std::to_string(*mhz) + " MHz";
    // Three states: an explicit yes or no in the "fpu" field decides, else the flags list does.
    // With neither, the sentence ends without a word about the unit, since a missing flags field
    // does not prove its absence.
    std::optional<bool> fpu;
    if (std::string_view value = field(fields, "fpu"); value == "yes" || value == "no") {
        fpu = value == "yes";
    } else if (fields.count("flags")) {
        fpu = has_word(field(fields, "flags"), "fpu", " ");
    }
    if (!fpu) return line + ".\n";
    return line + (*fpu ? ",\n\tand has a floating point unit.\n" : ",\n\tand has no floating point unit.\n");
}

}  // namespace

std::map<long, CpuinfoFields> parse_cpuinfo(std::string_view text) {
    std::map<long, CpuinfoFields> processors;
    // Points at the map entry that the lines being read belong to, or null while they are to be
    // skipped. Later insertions do not move the entries of a std::map, so it stays valid.
    CpuinfoFields *current = nullptr;
    while (!text.empty()) {
        std::string_view line = take_line(text);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = trimmed(line.substr(0, colon));
        std::string_view value = trimmed(line.substr(colon + 1));
        if (key == "processor") {
            std::optional<int64_t> number = parse_decimal(value);
            // Cleared before the number is checked, so that the fields after a bad or repeated
            // processor number are dropped and not added to the previous processor. The first
            // block of a number wins.
            current = nullptr;
            if (number && *number >= 0 && !processors.count(static_cast<long>(*number)))
                current = &processors[static_cast<long>(*number)];
            continue;
        }
        // emplace leaves an existing key alone, so the first of repeated fields is kept.
        if (current && !key.empty()) current->emplace(std::string(key), std::string(value));
    }
    return processors;
}

std::optional<time_t> boot_time(std::string_view proc_stat) {
    while (!proc_stat.empty()) {
        std::string_view line = take_line(proc_stat);
        // The first btime line decides: if its number is bad or negative the search ends with
        // nullopt.
        if (!line.starts_with("btime ")) continue;
        std::optional<int64_t> seconds = parse_decimal(line.substr(6));
        if (!seconds || *seconds < 0) return std::nullopt;
        return static_cast<time_t>(*seconds);
    }
    return std::nullopt;
}

std::optional<long> mhz_from_khz(std::string_view khz) {
    std::optional<int64_t> value = parse_decimal(khz);
    if (!value || *value <= 0) return std::nullopt;
    // Adding half the divisor rounds to the nearest MHz: 2399600 gives 2400100 / 1000 = 2400, and
    // 2400499 gives 2400.
    return static_cast<long>((*value + 500) / 1000);
}

std::optional<long> mhz_from_text(std::string_view mhz) {
    mhz = trimmed(mhz);
    size_t point = mhz.find('.');
    std::optional<int64_t> whole = parse_decimal(mhz.substr(0, point));
    if (!whole || *whole <= 0 || mhz.starts_with("-")) return std::nullopt;
    if (point == std::string_view::npos) return static_cast<long>(*whole);
    std::string_view fraction = mhz.substr(point + 1);
    // The fraction must be digits to its end, so "2400." and "2400.5x" are refused, although only
    // its first digit matters for the rounding.
    if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // "2399.998" gives 2400 and "2399.49" gives 2399.
    return static_cast<long>(*whole + (fraction[0] >= '5' ? 1 : 0));
}

std::string processor_listing(bool verbose) {
    std::string why_not;
    std::optional<std::vector<int>> cpus = listed_processors(why_not);
    if (!cpus) return "no processors listed: " + why_not + "\n";
    // The run's one reading of the online list, which binding uses too.
    const std::optional<std::vector<int>> &online = online_cpus();

    KernelText stat = read_kernel_text(linux_roots().proc + "/stat", listing_limit);
    std::optional<time_t> booted = stat.ok() ? boot_time(stat.text) : std::nullopt;
    // One time for the whole listing: the machine's boot time stands after "since" for each
    // processor, off-line ones included.
    const std::string since = booted ? local_time_text(*booted) : "an unknown time";

    std::string out;
    if (!verbose) {
        for (int cpu : *cpus) {
            char line[96];
            // Only the number and the padded state go through the fixed buffer, which they fit.
            // The time is appended as a string, so its length does not matter.
            snprintf(line, sizeof line, "%d\t%-8s  since ", cpu, is_online(cpu, online) ? "on-line" : "off-line");
            out += line + since + "\n";
        }
        return out;
    }

    // Taken once before the loop, so that all blocks carry the same time.
    const std::string now = local_time_text(answers_now());
    KernelText cpuinfo_text = read_kernel_text(linux_roots().proc + "/cpuinfo", listing_limit);
    // An unreadable file gives an empty map; cpuinfo_text is kept so that the loop can still
    // report its error.
    const std::map<long, CpuinfoFields> cpuinfo =
        cpuinfo_text.ok() ? parse_cpuinfo(cpuinfo_text.text) : std::map<long, CpuinfoFields>{};
    for (size_t i = 0; i < cpus->size(); ++i) {
        const int cpu = (*cpus)[i];
        const bool up = is_online(cpu, online);
        if (i) out += "\n";
        out += "Status of virtual processor " + std::to_string(cpu) + " as of: " + now + "\n";
        out += std::string("  ") + (up ? "on-line" : "off-line") + " since " + since + ".\n";
        auto found = cpuinfo.find(cpu);
        // The state is tested before the map, so an off-line processor gets this line even if
        // cpuinfo lists it. After that, details found come first, then a read error, then an entry
        // that is simply absent.
        if (!up) {
            out += "  Linux gives no details of a processor while it is off-line.\n";
        } else if (found != cpuinfo.end()) {
            out += processor_details(cpu, found->second);
        } else if (!cpuinfo_text.ok()) {
            out += "  Linux gives no details of this processor: /proc/cpuinfo: " +
                   std::string(strerror(cpuinfo_text.error)) + ".\n";
        } else {
            out += "  Linux gives no details of this processor.\n";
        }
    }
    return out;
}

}  // namespace platform
