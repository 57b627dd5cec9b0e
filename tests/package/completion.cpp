// SPDX-License-Identifier: GPL-2.0-or-later
// The bash completion of the four names, run in bash as bash-completion
// runs it: options, report names, directories and file names where each
// belongs, taken from the program so that they cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program_facts.h"
#include "support/image.h"

using namespace tavotest;

namespace {

// Sources the completion file of the command's name (as bash-completion
// loads it), runs the function registered for the name on the words, the
// last one being completed, and returns the candidates.
std::vector<std::string> complete(const std::vector<std::string> &words, const std::string &cwd = "") {
    // Bash takes the first argument after the script as $0, here the completion file, so $1 is the
    // command name and COMP_CWORD = $# - 1 is the index of the last word: for tavo -r "" it is 2.
    // The function's name is cut out of what complete -p prints, between "-F " and the next space.
    // Status 3 means the file could not be sourced, 4 that it registered nothing for the name. The
    // test before printf matters because printf with no arguments still prints a newline, which
    // would read as one empty candidate.
    static const char script[] =
        "source \"$0\" || exit 3\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
        "registered=$(complete -p \"$1\") || exit 4\n"
        "function=${registered#*-F }; function=${function%% *}\n"
        "\"$function\" \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
        "[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    std::vector<std::string> args{"--norc", "--noprofile", "-c", script, build_path("completions/" + words[0])};
    args.insert(args.end(), words.begin(), words.end());
    // The directory decides which files and directories are offered, so tests of paths pass one
    // they have filled.
    RunResult r = run({.program = "/bin/bash", .args = args, .cwd = cwd});
    EXPECT_EQ(r.status, 0) << r.err;
    // Bash can complain on standard error and still exit with 0, so the status alone would not
    // show it.
    EXPECT_EQ(r.err, "");
    return lines_of(r.out);
}

// Keeps the order of the accepted letters, and callers compare whole vectors, so the completion
// must offer options in that same order.
std::vector<std::string> options_of(const PersonalityFacts &p) {
    std::vector<std::string> options;
    for (char c : p.accepted) options.push_back(std::string("-") + c);
    return options;
}

// Flattens the groups in their own order. rfind from position 0 can match only at the start, so an
// empty prefix keeps every name.
std::vector<std::string> all_report_names(const std::string &prefix = "") {
    std::vector<std::string> all;
    for (const auto &names : report_names())
        for (const std::string &name : names)
            if (name.rfind(prefix, 0) == 0) all.push_back(name);
    return all;
}

// For an argument joined to its option, as in -rpc: a candidate replaces the whole word, so it has
// to repeat the -r.
std::vector<std::string> with_prefix(const std::string &prefix, std::vector<std::string> words) {
    for (std::string &w : words) w = prefix + w;
    return words;
}

// For candidates whose order is not part of what is tested, such as file names.
std::vector<std::string> sorted(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    return words;
}

// The reference returned points into what personalities() gives, which must therefore outlive this
// call.
const PersonalityFacts &facts(const std::string &name) {
    for (const PersonalityFacts &p : personalities())
        if (p.name == name) return p;
    throw std::runtime_error("no personality " + name);
}

TEST(Completion, OffersTheOptionsEachNameAccepts) {
    for (const PersonalityFacts &p : personalities()) {
        EXPECT_EQ(complete({p.name, "-"}), options_of(p)) << p.name;
    }
    // Here cpu is the argument of -r, not an operand, so options may still follow it.
    EXPECT_EQ(complete({"tavo", "-r", "cpu", "-"}), options_of(facts("tavo")));
    EXPECT_EQ(complete({"kip", "-v", "-"}), options_of(facts("kip")));
    // Only options can follow tavo and quoddle.
    EXPECT_EQ(complete({"tavo", ""}), options_of(facts("tavo")));
    EXPECT_EQ(complete({"quoddle", "-v", ""}), options_of(facts("quoddle")));
}

TEST(Completion, OffersReportNamesAfterRAndAsOperands) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    };
    // An option's argument may be the next word, also after a cluster such as -vr, or joined to it
    // as in -rpc. A lone dash gets nothing after -- or after an operand, since no option is
    // expected there and no report name begins with a dash.
    const Case cases[] = {
        {{"tavo", "-r", ""}, all_report_names()},
        {{"tavo", "-v", "-r", "c"}, all_report_names("c")},
        {{"tavo", "-vr", "is"}, all_report_names("is")},
        {{"tavo", "-rpc"}, with_prefix("-r", all_report_names("pc"))},
        {{"kip", ""}, all_report_names()},
        {{"kip", "-X", "-r", "x", "m"}, all_report_names("m")},
        {{"kip", "cpu", "-v", ""}, all_report_names()},
        {{"hasit", "eisa", "p"}, all_report_names("p")},
        {{"hasit", "--", "-"}, {}},
        {{"kip", "cpu", "-"}, {}},
        {{"tavo", "--", ""}, {}},
        {{"quoddle", "--", ""}, {}},
    };
    for (const Case &c : cases) {
        // Each word is quoted so that an empty last word shows in a failure message.
        std::string line;
        for (const std::string &w : c.words) line += "'" + w + "' ";
        EXPECT_EQ(complete(c.words), c.expected) << line;
    }
}

TEST(Completion, OffersDirectoriesAfterLAndFilesAfterNAndP) {
    TempDir here;
    // Both names begin with d, so only their kind can keep dump out of what -l offers.
    here.make_dir("db");
    here.write_file("dump", "");
    here.write_file("db/eisa.cfg", "");
    EXPECT_EQ(complete({"tavo", "-l", ""}, here.path()), std::vector<std::string>{"db"});
    EXPECT_EQ(complete({"kip", "-vl", "d"}, here.path()), std::vector<std::string>{"db"});
    // Directories are offered for a file too, since the file may lie inside one.
    EXPECT_EQ(sorted(complete({"kip", "-n", ""}, here.path())), (std::vector<std::string>{"db", "dump"}));
    EXPECT_EQ(sorted(complete({"hasit", "-p", "d"}, here.path())), (std::vector<std::string>{"db", "dump"}));
    EXPECT_EQ(complete({"quoddle", "-n", "db/"}, here.path()), std::vector<std::string>{"db/eisa.cfg"});
    EXPECT_EQ(complete({"tavo", "-ndu"}, here.path()), std::vector<std::string>{"-ndump"});
}

// tavo-capture: its options (as its help names them) before the operand,
// then existing directories for the image's, and nothing after it.
TEST(Completion, CaptureOffersItsOptionsThenADirectory) {
    const std::string letters = capture_options();
    if (letters.empty()) GTEST_SKIP() << "tavo-capture is not built";
    std::vector<std::string> options;
    for (char c : letters) options.push_back(std::string("-") + c);
    TempDir here;
    here.make_dir("images");
    here.make_dir("images/old");
    // Shares its beginning with images, so completing im shows that plain files are left out.
    here.write_file("image.tar", "");
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    };
    // The result is sorted before it is compared, so each expected list must be in sorted order
    // too. The operand images/new does not exist in the directory: its place on the line is enough
    // to end the offers.
    const Case cases[] = {
        {{"tavo-capture", "-"}, sorted(options)},
        {{"tavo-capture", "-v", "-"}, sorted(options)},
        {{"tavo-capture", ""}, {"images"}},
        {{"tavo-capture", "-v", "im"}, {"images"}},
        {{"tavo-capture", "images/"}, {"images/old"}},
        {{"tavo-capture", "--", "i"}, {"images"}},
        {{"tavo-capture", "--", "-"}, {}},
        {{"tavo-capture", "images/new", ""}, {}},
        {{"tavo-capture", "images/new", "-"}, {}},
        {{"tavo-capture", "--", "images/new", ""}, {}},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &w : c.words) line += "'" + w + "' ";
        EXPECT_EQ(sorted(complete(c.words, here.path())), c.expected) << line;
    }
}

}  // namespace
