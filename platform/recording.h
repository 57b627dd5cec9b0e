// SPDX-License-Identifier: GPL-2.0-or-later
// A backend that stands in front of the one in use, passes every call on to
// it and keeps what it answered: the machine as the program saw it, from
// which a machine image is written.
#pragma once

#include <array>
#include <bitset>
#include <cstdio>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/image/model.h"
#include "platform/lapic_page.h"

namespace platform {

// The local APIC page as one processor showed it: the bytes read, and which.
struct RecordedApicPage {
    std::array<uint8_t, lapic_page_size> bytes{};
    std::bitset<lapic_page_size> seen;
};

struct Recording {
    // Per bound processor: its CPUID answers, and its local APIC page.
    std::map<int, std::map<uint32_t, std::array<uint32_t, 4>>> cpuid;
    std::map<int, RecordedApicPage> apic_pages;
    // Bytes read by address, the longest read at each (physical memory
    // outside the local APIC page; kernel memory).
    std::map<uint32_t, std::vector<uint8_t>> physical, kernel_memory;
    // The kernel image named, each symbol found in it and its value.
    std::map<std::string, std::map<std::string, uint64_t>> kernel_symbols;
    // Paths opened for reading with success (the memory devices aside; the
    // directories among them apart), and the errno of every path whose open
    // failed, as the program named them (absolute ones in normal form).
    std::set<std::string> files, directories;
    std::map<std::string, int> failed_opens;
    bool memory_opened = false, kernel_memory_opened = false;
    // Every command line run, what it wrote and its exit status, or that it
    // could not be started.
    std::map<std::string, CommandModel> commands;
    // What the memory counts and the Plug-and-Play driver noted for the
    // debug stream when they were first asked, and what the opens of files
    // noted, by path.
    std::vector<std::string> memory_notes, pnp_notes;
    std::map<std::string, std::vector<std::string>> file_notes;
};

// Puts the recorder in front of the backend in use, with an empty recording.
// What commands write to standard error goes to command_errors meanwhile
// (nullptr: wherever the caller sends it).
void start_recording(FILE *command_errors = nullptr);
// Puts the backend back; the recording stays for the asking.
void stop_recording();
const Recording &recording();

}  // namespace platform
