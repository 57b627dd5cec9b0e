// SPDX-License-Identifier: GPL-2.0-or-later
#include "program_facts.h"

#include <filesystem>
#include <regex>
#include <stdexcept>

#include "front/exit_status.h"
#include "front/registry.h"
#include "support/image.h"

namespace tavotest {

namespace {

// Whether `name -c [argument] -h` ends as a help request does, with the
// help and status 0, or as a usage error.
bool accepts(const std::string &name, char letter, bool takes_argument, const MachineImage &image) {
    // The letter under test comes first and -h last, so the help is reached only if the parser
    // gets past the letter.
    std::vector<std::string> args{std::string("-") + letter};
    // Without a word of its own, an option that takes an argument would swallow the -h as that
    // argument and no help would be asked for.
    if (takes_argument) args.emplace_back("cat");
    args.emplace_back("-h");
    RunResult r = run({.program = name, .args = args, .image = &image, .env = {{"PAGER", "cat"}}});
    // Status 0 alone does not count as accepted: a run that prints "Unexpected parameter" on
    // standard output is a refusal even if it ends well.
    return r.status == 0 && r.out.find("Unexpected parameter") == std::string::npos;
}

std::vector<PersonalityFacts> probe_personalities() {
    MachineImage image;
    image.save();
    image.set_mem_size(0);
    std::vector<PersonalityFacts> all;
    for (int p = 0; personality_name(p); ++p) {
        PersonalityFacts facts{.name = personality_name(p)};
        // Walks the option string up to its terminating null: "rs:v" gives letters "rsv" and
        // with_argument "s". Looking at o[1] stays in bounds, since after the last letter it is
        // the null.
        for (const char *o = personality_options(p); *o; ++o) {
            if (*o == ':') continue;
            bool takes_argument = o[1] == ':';
            facts.letters += *o;
            if (takes_argument) facts.with_argument += *o;
            if (accepts(facts.name, *o, takes_argument, image)) facts.accepted += *o;
        }
        all.push_back(facts);
    }
    return all;
}

}  // namespace

const std::vector<PersonalityFacts> &personalities() {
    // The probe starts a program for each option letter, so it runs once, on the first call, and
    // later calls share the result.
    static const std::vector<PersonalityFacts> all = probe_personalities();
    return all;
}

std::vector<std::vector<std::string>> report_names() {
    std::vector<std::vector<std::string>> all;
    for (const stuff &record : tavo_stuff) {
        std::vector<std::string> names;
        for (const char *const *n = record.names; *n; ++n) names.emplace_back(*n);
        all.push_back(names);
    }
    return all;
}

std::string capture_options() {
    if (!std::filesystem::exists(build_path("tavo-capture"))) return "";
    RunResult r = run({.program = "tavo-capture", .args = {"-h"}});
    if (r.status != 0) throw std::runtime_error("tavo-capture -h failed: " + r.err);
    // Both streams are searched, so it does not matter which one the help goes to.
    const std::string help = r.out + r.err;
    // A dash counts only at the start or after a space, "[" or "|", and its letter must end the
    // word: "[-v|-d dir]" gives v and d, while "--help" and "tavo-capture" give nothing.
    static const std::regex option(R"((^|[\s\[|])-([A-Za-z])\b)");
    std::string letters;
    for (std::sregex_iterator m(help.begin(), help.end(), option), end; m != end; ++m) {
        char letter = (*m)[2].str()[0];
        if (letters.find(letter) == std::string::npos) letters += letter;
    }
    // An empty result is kept for a capture that is not built, so help without options has to
    // throw.
    if (letters.empty()) throw std::runtime_error("tavo-capture -h names no option: " + help);
    return letters;
}

namespace {

template <size_t N>
std::vector<StatusFacts> statuses_of(const exit_status::Fixed (&table)[N]) {
    std::vector<StatusFacts> all;
    // A null errno_name becomes "", because a std::string must not be built from a null pointer.
    for (const exit_status::Fixed &fixed : table) all.push_back({fixed.status, fixed.errno_name ? fixed.errno_name : ""});
    return all;
}

}  // namespace

std::vector<StatusFacts> program_exit_statuses() { return statuses_of(exit_status::program); }
std::vector<StatusFacts> capture_exit_statuses() { return statuses_of(exit_status::capture); }

std::string source_file(std::string_view relative) {
    return tavotest::file_bytes(std::string(TAVO_SOURCE_DIR) + "/" + std::string(relative));
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        // Without a last newline the rest is removed by its size, since npos + 1 wraps to 0 and
        // the loop would never end. "a\n\nb\n" gives "a", "" and "b", with no empty line after the
        // final newline.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

}  // namespace tavotest
