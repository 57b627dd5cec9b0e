// SPDX-License-Identifier: GPL-2.0-or-later
// The texts Linux shows that the live machine's answers to the platform
// commands parse: a PCI function's resource file, /proc/cpuinfo,
// /proc/stat, os-release, /proc/iomem, and any text through the pipeline
// stages (pieces separated by "%%" lines).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/configuration.h"
#include "platform/linux/pci_tool.h"
#include "platform/linux/platform_commands.h"
#include "platform/linux/processor_listing.h"
#include "support.h"

namespace {

// No byte of a line of output may start a line of its own but the newline.
void expect_lines(std::string_view text) {
    // The cast lets bytes from 0x80 up, such as UTF-8 text, pass: as a signed char they would be
    // negative, compare below 0x20 and trap.
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7f) __builtin_trap();
}

// Counts newlines, so a last line without one is not counted and a bare fragment gives 0.
size_t lines_of(std::string_view text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // pieces[0] to pieces[5] are indexed below without a size check, so this relies on six entries
    // coming back even for empty input.
    std::vector<std::string_view> pieces = fuzz::split_files({reinterpret_cast<const char *>(data), size}, 6);

    std::vector<std::optional<platform::PciRange>> resources = platform::parse_pci_resources(pieces[0]);
    if (resources.size() > 32) __builtin_trap();
    for (size_t i = 0; i < resources.size(); ++i) {
        // An unset entry keeps its place in the vector, so i remains the resource number; in Linux
        // number 6 is the expansion ROM.
        if (!resources[i]) continue;
        if (resources[i]->end < resources[i]->start) __builtin_trap();
        if (std::optional<std::string> text = platform::pci_range_text(*resources[i], i == 6)) {
            if (!text->starts_with("io ") && !text->starts_with("mem ")) __builtin_trap();
            expect_lines(*text);
            if (lines_of(*text) != 0) __builtin_trap();
        }
    }
    platform::PciFunction function;
    function.name = "0000:00:00.0";
    function.vendor.value = 0x8086;
    function.class_code.value = 0x060400;
    // The vendor and class carry values and the irq only a problem text, so the listing meets both
    // kinds of field.
    function.irq.problem = "irq: garbled";
    function.resources = resources;
    // The input picks this through the resource count: 7 entries set both bus numbers to 1, 6
    // leave them unset.
    if (resources.size() % 2) function.secondary_bus = function.subordinate_bus = 1;
    const std::string listing = platform::pcilong_text({function}, "", platform::PciNames{});
    const std::string dump = platform::resdump_text({function});
    expect_lines(listing);
    if (lines_of(dump) != 1 || !dump.starts_with("DEVNUM=0000:00:00.0")) __builtin_trap();

    // The processor number is the key of the result, so it must not turn up again among the
    // fields.
    for (const auto &[number, fields] : platform::parse_cpuinfo(pieces[1]))
        if (number < 0 || fields.count("processor")) __builtin_trap();
    if (std::optional<time_t> booted = platform::boot_time(pieces[2]); booted && *booted < 0) __builtin_trap();
    if (std::optional<std::string> name = platform::os_release_pretty_name(pieces[3])) {
        expect_lines(*name);
        if (name->empty() || lines_of(*name) != 0) __builtin_trap();
    }

    std::vector<platform::ResourceRange> ranges = platform::parse_resource_ranges(pieces[4]);
    const std::string range_lines = platform::resource_range_lines("mem", "/proc/iomem", ranges);
    expect_lines(range_lines);
    // One line passes for any number of ranges: three ranges may give 3 lines or 1, none may give
    // 0 or 1.
    if (lines_of(range_lines) != ranges.size() && lines_of(range_lines) != 1) __builtin_trap();

    const std::string_view text = pieces[5];
    size_t with_equals = 0;
    for (size_t at = 0; at < text.size();) {
        // The min turns npos into the text's size, so an unterminated last line is counted too and
        // the loop then ends.
        size_t end = std::min(text.find('\n', at), text.size());
        with_equals += text.substr(at, end - at).find('=') != std::string_view::npos;
        at = end + 1;
    }
    // Each line with an equals sign grows by two tabs, however many signs it has: "a=b=c\nd" goes
    // from 7 bytes to 9.
    if (platform::tab_around_first_equals(text).size() != text.size() + 2 * with_equals) __builtin_trap();
    const std::string kept = platform::lines_holding_devnum(text);
    for (size_t at = 0; at < kept.size();) {
        size_t end = kept.find('\n', at);
        // Unlike the input, each kept line must end in a newline.
        if (end == std::string::npos || kept.substr(at, end - at).find("DEVNUM") == std::string::npos) __builtin_trap();
        at = end + 1;
    }
    // The result must be an unchanged tail of the text; an empty one passes.
    if (!text.ends_with(platform::without_first_two_lines(text))) __builtin_trap();
    return 0;
}
