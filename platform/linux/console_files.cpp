// SPDX-License-Identifier: GPL-2.0-or-later
// Which source answers which of the console's files, the files produced
// once for the run, and the helpers the three sources share.

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/linux/console.h"
#include "platform/linux/kernel_text.h"
#include "platform/notes.h"

namespace platform {
namespace {

using Producer = ConsoleFiles (*)(const LinuxRoots &, std::vector<std::string> &);

struct Source {
    const char *prefix;  // a directory ending in '/', or a whole path
    Producer produce;
};

constexpr Source sources[] = {
    {"/usr/lib/pixdex/", display_console_files},
    {"/usr/lib/event/", input_console_files},
    {"/dev/sndstat", sound_console_files},
};

const Source *source_of(const char *path) {
    if (!path) return nullptr;
    for (const Source &s : sources) {
        size_t n = strlen(s.prefix);
        // A trailing slash in the prefix is what chooses the kind of match: "/usr/lib/event/ttys"
        // matches its directory row by its beginning, while "/dev/sndstat" must match in full, so
        // "/dev/sndstat0" does not. The index n - 1 needs a prefix that is not empty.
        bool directory = s.prefix[n - 1] == '/';
        if (directory ? strncmp(path, s.prefix, n) == 0 : strcmp(path, s.prefix) == 0) return &s;
    }
    return nullptr;
}

// What each source produced, for the roots it was produced from: a test
// that moves the roots gets the files anew.
struct Produced {
    LinuxRoots roots;
    ConsoleFiles files;
};
// Keyed by the address of a row in sources, which is stable because that table has static storage.
std::map<const Source *, Produced> produced;

bool same_roots(const LinuxRoots &a, const LinuxRoots &b) {
    return a.sys == b.sys && a.proc == b.proc && a.dev == b.dev && a.files == b.files;
}

// Runs the producer on first use or after the roots have changed, and otherwise returns the stored
// files. An empty result is stored too, so the notes come once per production and not once per
// open. The reference stays good until the same source is produced again for other roots.
const ConsoleFiles &files_of(const Source &source) {
    auto it = produced.find(&source);
    if (it == produced.end() || !same_roots(it->second.roots, linux_roots())) {
        std::vector<std::string> notes;
        ConsoleFiles files = source.produce(linux_roots(), notes);
        for (std::string &text : notes) note(std::move(text));
        it = produced.insert_or_assign(&source, Produced{linux_roots(), std::move(files)}).first;
    }
    return it->second.files;
}

bool only_reads(const char *mode) { return mode && mode[0] == 'r' && !strchr(mode, '+'); }

}  // namespace

bool is_console_file(const char *path) { return source_of(path) != nullptr; }

// A real file under the files root wins over a produced one. Production is tried just when that
// file is absent and the mode is read-only; another failure, such as EACCES, goes back to the
// caller with the errno that fopen set.
FILE *open_console_file(const char *path, const char *mode) {
    const Source *source = source_of(path);
    std::string own = linux_roots().files + path;
    FILE *f = ::fopen(own.c_str(), mode);
    if (f || !source || (errno != ENOENT && errno != ENOTDIR) || !only_reads(mode)) return f;
    const ConsoleFiles &files = files_of(*source);
    auto it = files.find(path);
    // An empty text counts as no file, so fmemopen is not given a size of zero.
    if (it == files.end() || it->second.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // The text lives as long as the run, like the stream that reads it.
    return fmemopen(const_cast<char *>(it->second.data()), it->second.size(), "r");
}

std::string console_word(std::string_view text) {
    std::string word;
    for (char c : text) {
        if (word.size() == 63) break;
        // Unsigned, so that bytes of UTF-8 above 0x7F do not compare as negative and turn into
        // underscores.
        auto u = static_cast<unsigned char>(c);
        word += u <= ' ' || u == 0x7F || c == '.' || c == ':' || c == '"' ? '_' : c;
    }
    return word.empty() ? "-" : word;
}

std::string console_quoted(std::string_view text, size_t limit) {
    std::string quoted;
    for (char c : text) {
        if (quoted.size() == limit) break;
        auto u = static_cast<unsigned char>(c);
        // A double quote would end the quoted field early, so it becomes a single one.
        quoted += c == '"' ? '\'' : u < ' ' || u == 0x7F ? '?' : c;
    }
    return quoted;
}

std::optional<std::string> read_console_fact(const std::string &path, std::vector<std::string> &notes) {
    KernelText text = read_kernel_text(path, kernel_file_limit);
    if (text.ok()) return std::move(text.text);
    // An absent file is an ordinary answer and leaves no note; other errors do. A file that was
    // read but is empty gives an empty string, not nullopt.
    if (text.error != ENOENT && text.error != ENOTDIR) notes.push_back(path + ": not read: " + strerror(text.error));
    return std::nullopt;
}

bool numbered_name(std::string_view name, std::string_view prefix) {
    // Asks for one to ten digits after the prefix. Without the length test, "input" alone would
    // pass, since the search below finds no wrong character in an empty tail.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 10 || !name.starts_with(prefix)) return false;
    return name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
}

bool natural_less(std::string_view a, std::string_view b) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t i0 = i, j0 = j;
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            size_t is = i, js = j;
            while (i < a.size() && digit(a[i])) ++i;
            while (j < b.size() && digit(b[j])) ++j;
            std::string_view na = a.substr(is, i - is), nb = b.substr(js, j - js);
            // With leading zeros skipped, the longer run of digits is the larger number, so
            // "card2" sorts before "card10" and no run is long enough to overflow.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            // Equal values are told apart by their zeros, "a1" before "a01", so that different
            // names do not compare as equal.
            if (i - i0 != j - j0) return i - i0 < j - j0;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

}  // namespace platform
