// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/platform_commands.h"

#include <cstring>

#include "platform/linux/configuration.h"
#include "platform/linux/pci_tool.h"
#include "platform/linux/processor_listing.h"

namespace platform {
namespace {

// The stage for command lines whose output needs no further work; it gives them the same signature
// as the real pipeline stages.
std::string unchanged(std::string_view text) { return std::string(text); }
// The table's tool pointers take no arguments, so each form of the listing needs a function of its
// own.
std::string processors() { return processor_listing(false); }
std::string processors_verbose() { return processor_listing(true); }

// The command lines exactly as the reports pass them, tabs included; the
// first match wins.
constexpr PlatformCommand platform_commands[] = {
    {"psrinfo", processors, unchanged},
    {"psrinfo -v", processors_verbose, unchanged},
    {"/bin/echo pcilong | \t\t\t\t/usr/sbin/vortab | \t\t\t\t/bin/sed 's/=/\t=\t/'", pci_long_listing,
     tab_around_first_equals},
    {"/bin/echo resdump | \t\t\t\t/usr/sbin/vortab | \t\t\t\tgrep DEVNUM", pci_resource_dump, lines_holding_devnum},
    {"/sbin/uname -f", system_configuration, unchanged},
    {"/bin/echo lumket | /usr/sbin/crash | /bin/sed '1d;2d'", resource_database, without_first_two_lines},
};

// Calls each line of text (its newline included, if any) in turn.
template <typename Each>
void for_each_line(std::string_view text, Each each) {
    // Each pass removes at least one character, so the loop ends; empty text makes no call.
    while (!text.empty()) {
        size_t end = text.find('\n');
        size_t length = end == std::string_view::npos ? text.size() : end + 1;
        each(text.substr(0, length));
        text.remove_prefix(length);
    }
}

}  // namespace

const PlatformCommand *find_platform_command(const char *line) {
    if (!line) return nullptr;
    // Spaces and tabs count in the comparison. The pointer returned refers to the constant table
    // and stays valid for the whole run.
    for (const PlatformCommand &command : platform_commands)
        if (strcmp(command.line, line) == 0) return &command;
    return nullptr;
}

int answer_platform_command(const PlatformCommand &command, FILE *out) {
    // The tool's string lives until the end of this statement, long enough for the view handed to
    // the stage, which returns a string of its own.
    const std::string text = command.stages(command.tool());
    fwrite(text.data(), 1, text.size(), out);
    return 0;
}

std::string tab_around_first_equals(std::string_view text) {
    std::string out;
    // Only a guess at the added tabs; a longer result still grows as needed.
    out.reserve(text.size() + text.size() / 8);
    for_each_line(text, [&out](std::string_view line) {
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            out += line;
            return;
        }
        out += line.substr(0, equals);
        out += "\t=\t";
        // The rest keeps its newline and any further equals signs: "A=b=c" becomes A, tab, "=",
        // tab, "b=c".
        out += line.substr(equals + 1);
    });
    return out;
}

std::string lines_holding_devnum(std::string_view text) {
    std::string out;
    for_each_line(text, [&out](std::string_view line) {
        if (line.find("DEVNUM") == std::string_view::npos) return;
        out += line;
        if (line.back() != '\n') out += '\n';  // grep ends every line it passes
    });
    return out;
}

std::string without_first_two_lines(std::string_view text) {
    std::string out;
    int seen = 0;
    for_each_line(text, [&](std::string_view line) {
        // Counting before the test means the third line is the first one kept; shorter text gives
        // an empty result.
        if (++seen > 2) out += line;
    });
    return out;
}

}  // namespace platform
