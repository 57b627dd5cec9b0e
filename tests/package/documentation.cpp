// SPDX-License-Identifier: GPL-2.0-or-later
// The README and the guides against the program and the tree: every
// command they show runs here (or runs in the test named for it, or the
// text calls it an illustration), and what they say of exit statuses, the
// set-up, the layout and the licence lines holds.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_facts.h"
#include "support/image.h"
#include "support/rich_image.h"

using namespace tavotest;
namespace fs = std::filesystem;

namespace {

// A block of commands as a document shows it.
struct CommandBlock {
    std::string where;               // "README.md:41"
    std::string before;              // the text between the previous block or heading and this one
    std::vector<std::string> lines;  // as a shell reads them
    // A transcript: commands after a prompt ("$ " or "# "), each followed
    // by what it printed.
    bool transcript = false;
};

// The commands of a block, one per line, without prompts and comments.
std::vector<std::string> commands_of(const CommandBlock &block) {
    std::vector<std::string> commands;
    for (const std::string &line : block.lines) {
        std::string command = line;
        if (block.transcript) {
            if (!line.starts_with("$ ") && !line.starts_with("# ")) continue;
            command = line.substr(2);
        }
        size_t comment = command.find("  #");
        if (comment != std::string::npos) command.erase(comment);
        while (!command.empty() && command.back() == ' ') command.pop_back();
        if (!command.empty()) commands.push_back(command);
    }
    return commands;
}

// Fenced blocks of a Markdown document: "```sh" blocks hold commands, plain
// blocks are transcripts when a line has a prompt; the others (output,
// JSON) show no command.
std::vector<CommandBlock> markdown_blocks(const std::string &file) {
    std::vector<CommandBlock> blocks;
    std::vector<std::string> lines = lines_of(source_file(file));
    std::string before;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with("#")) before.clear();
        if (!lines[i].starts_with("```")) {
            before += lines[i] + "\n";
            continue;
        }
        CommandBlock block{.where = file + ":" + std::to_string(i + 1), .before = before};
        const std::string language = lines[i].substr(3);
        for (++i; i < lines.size() && !lines[i].starts_with("```"); ++i) block.lines.push_back(lines[i]);
        before.clear();
        if (language == "sh") {
            blocks.push_back(block);
        } else if (language.empty()) {
            block.transcript = std::any_of(block.lines.begin(), block.lines.end(), [](const std::string &l) {
                return l.starts_with("$ ") || l.starts_with("# ");
            });
            if (block.transcript) blocks.push_back(block);
        }
    }
    return blocks;
}

// roff's escapes as they appear in the examples, turned into what the
// reader types.
std::string plain_text(std::string line) {
    static const std::pair<std::string, std::string> escapes[] = {
        {"\\-", "-"}, {"\\(dq", "\""}, {"\\fI", ""}, {"\\fB", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\&", ""}, {"\\e", "\\"},
    };
    for (const auto &[escape, text] : escapes)
        for (size_t at; (at = line.find(escape)) != std::string::npos;) line.replace(at, escape.size(), text);
    return line;
}

// The .EX blocks of a manual page's EXAMPLES section.
std::vector<CommandBlock> manual_examples(const std::string &file) {
    std::vector<CommandBlock> blocks;
    std::vector<std::string> lines = lines_of(source_file(file));
    bool examples = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(".SH ")) examples = lines[i] == ".SH EXAMPLES";
        if (!examples || lines[i] != ".EX") continue;
        CommandBlock block{.where = file + ":" + std::to_string(i + 1)};
        for (++i; i < lines.size() && lines[i] != ".EE"; ++i) block.lines.push_back(plain_text(lines[i]));
        blocks.push_back(block);
    }
    return blocks;
}

struct Document {
    std::string file;
    bool manual;
};
const Document documents[] = {
    {"README.md", false},           {"docs/machine-image.md", false}, {"docs/architecture.md", false},
    {"docs/man/tavo.1", true},      {"docs/man/tavo-capture.1", true},
};

std::vector<CommandBlock> blocks_of(const Document &document) {
    return document.manual ? manual_examples(document.file) : markdown_blocks(document.file);
}

// Commands that cannot run inside a test of the built tree (they install
// packages, build, install into the system, or run for an hour), each with
// the test that runs it or its equivalent.
struct RunElsewhere {
    const char *command;
    const char *runs_in;
};
const RunElsewhere run_elsewhere[] = {
    {"scripts/run", "tests/package/check-run.sh (run_script)"},
    {"scripts/test", ".ci/run"},
    {"cmake --install build", "tests/package/check-install.sh (install_tree)"},
    {"cmake -P cmake/uninstall.cmake", "tests/package/check-install.sh (install_tree)"},
    {"(cd build && cpack -G DEB)", "tests/package/check-package.sh (debian_package), .ci/run"},
    {"sudo apt install ./build/tavo_*.deb", "tests/package/check-package.sh (debian_package)"},
    {"scripts/fuzz", ".ci/run"},
    {"TAVO_FUZZ_RUNS=0 TAVO_FUZZ_SECONDS=3600 scripts/fuzz fuzz_console", "tests/e2e/fuzz_script.cpp"},
};

bool runs_elsewhere(const std::string &command) {
    return std::any_of(std::begin(run_elsewhere), std::end(run_elsewhere),
                       [&](const RunElsewhere &e) { return command == e.command; });
}

bool is_illustration(const CommandBlock &block) {
    std::string before = block.before;
    std::transform(before.begin(), before.end(), before.begin(), [](unsigned char c) { return std::tolower(c); });
    return before.find("illustration") != std::string::npos;
}

// The blocks this test runs: not an illustration, no command of them run
// elsewhere.
bool runs_here(const CommandBlock &block) {
    if (is_illustration(block)) return false;
    std::vector<std::string> commands = commands_of(block);
    return std::none_of(commands.begin(), commands.end(), runs_elsewhere);
}

TEST(DocumentedCommands, EachRunsInATestOrIsCalledAnIllustration) {
    size_t here = 0;
    for (const Document &document : documents) {
        for (const CommandBlock &block : blocks_of(document)) {
            std::vector<std::string> commands = commands_of(block);
            size_t elsewhere = std::count_if(commands.begin(), commands.end(), runs_elsewhere);
            // A block is run as a whole here, or each of its commands elsewhere.
            EXPECT_TRUE(elsewhere == 0 || elsewhere == commands.size() || is_illustration(block))
                << block.where << ": some commands run in other tests, some nowhere";
            if (runs_here(block)) ++here;
        }
    }
    EXPECT_GT(here, 0u) << "no block of commands was found to run";
}

// The image that stands for the README's example machine: a virtual PC
// without /dev/mem, with its memory counts and name and the moment of the
// example.
void example_machine(MachineImage &image) {
    std::tm moment{};
    moment.tm_year = 2026 - 1900;
    moment.tm_mon = 11;
    moment.tm_mday = 21;
    moment.tm_hour = 0;
    moment.tm_min = 46;
    moment.tm_sec = 58;
    image.machine = {
        {"hostname", "vm"},
        {"time", static_cast<long long>(timegm(&moment))},
        {"memory",
         {{"pagesize", 1024}, {"total", 25165414}, {"usable", 24680653}, {"general", 23722803}, {"dedicated", 484741}}},
    };
    image.save();
}

// Each command of a transcript prints exactly what the transcript shows
// after it (its standard error included, where it appears).
TEST(DocumentedCommands, ReadmeExamplePrintsWhatItShows) {
    MachineImage image;
    example_machine(image);
    std::vector<CommandBlock> transcripts;
    for (const CommandBlock &block : markdown_blocks("README.md"))
        if (block.transcript && runs_here(block)) transcripts.push_back(block);
    ASSERT_EQ(transcripts.size(), 1u) << "the README's example is no longer the one transcript this test replays";
    const CommandBlock &example = transcripts[0];
    std::vector<std::pair<std::string, std::string>> steps;
    for (const std::string &line : example.lines) {
        if (line.starts_with("$ ")) {
            steps.push_back({line.substr(2), ""});
        } else {
            ASSERT_FALSE(steps.empty()) << example.where << ": output before the first command";
            steps.back().second += line + "\n";
        }
    }
    for (const auto &[command, shown] : steps) {
        RunResult r = run({.program = "/bin/sh",
                           .args = {"-c", "exec 2>&1; " + command},
                           .image = &image,
                           .env = {{"PATH", std::string(TAVO_BUILD_DIR) + ":" + getenv("PATH")}}});
        EXPECT_EQ(r.out, shown) << example.where << ": " << command;
        EXPECT_EQ(r.status, 0) << example.where << ": " << command;
    }
}

// What a shell runs for a block: the paths the examples write to moved
// into a scratch directory, sudo left out (the test is the only user).
std::string script_of(const CommandBlock &block, const std::string &scratch) {
    static const std::regex paths(R"((^|[\s=])(/var/tmp|/tmp|/srv/images)\b)");
    static const std::regex sudo(R"((^|[;&|(]\s*)sudo\s+)");
    std::string script;
    for (const std::string &command : commands_of(block))
        script += std::regex_replace(std::regex_replace(command, paths, "$1" + scratch + "$2"), sudo, "$1") + "\n";
    return script;
}

// A scratch directory for a document's commands: /tmp, /var/tmp and
// /srv/images below it (the last one only as the document makes it), and
// build/ the build tree.
struct Scratch : TempDir {
    Scratch() {
        make_dir("tmp");
        make_dir("var/tmp");
        fs::create_directory_symlink(TAVO_BUILD_DIR, *this / "build");
    }
};

RunResult run_script(const std::string &script, const Scratch &scratch, const MachineImage &machine) {
    return run({.program = "/bin/sh",
                .args = {"-c", script},
                .image = &machine,
                .env = {{"PATH", std::string(TAVO_BUILD_DIR) + ":" + getenv("PATH")}},
                .cwd = scratch.path()});
}

// Every block of commands each document shows, run in order on the rich
// machine (the machine the captures capture, too): each ends with status
// 0, and a capture's replay prints what tavo -v prints on the machine.
TEST(DocumentedCommands, ExamplesRunOnAMachineThatHasEverything) {
    MachineImage rich_machine;
    rich::build(rich_machine);
    RunResult verbose = run({.program = "tavo", .args = {"-v"}, .image = &rich_machine});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    for (const Document &document : documents) {
        Scratch scratch;
        // The README names an image kept at /srv/images/pc42 without making it.
        if (document.file == "README.md") {
            fs::create_directories(scratch / "srv/images");
            fs::copy(rich_machine.path(), scratch / "srv/images/pc42", fs::copy_options::recursive);
        }
        for (const CommandBlock &block : blocks_of(document)) {
            if (!runs_here(block) || block.transcript) continue;
            const std::string script = script_of(block, scratch.path());
            RunResult r = run_script(script, scratch, rich_machine);
            EXPECT_EQ(r.status, 0) << block.where << ":\n" << script << r.err;
            const std::string last = commands_of(block).back();
            if (last.find("TAVOROOT=") != std::string::npos && std::regex_search(last, std::regex("(^|[ /])tavo -v$"))) {
                EXPECT_TRUE(r.out == verbose.out) << block.where << ": the replay differs from the machine:\n" << r.out;
            } else if (script.find("TAVOROOT=") != std::string::npos && script.find("tavo -v") != std::string::npos) {
                EXPECT_NE(r.out.find(verbose.out), std::string::npos) << block.where << ": no replay of the machine";
            }
        }
    }
}

// A machine whose physical memory cannot be read, with Plug-and-Play nodes.
void machine_without_memory(MachineImage &image, const char *open_error) {
    nlohmann::json node = {{"id", "PNP0501"}, {"tags", nlohmann::json::array({"79 00"})}};
    image.machine = {{"pnp", {{"type", 2}, {"node_size", 22}, {"nodes", nlohmann::json::array({node})}}}};
    if (open_error) {
        image.set_mem_size(1 << 20);
        image.machine["open_errors"] = {{"/dev/mem", open_error}};
    }
    image.save();
}

size_t count_lines(const std::string &text, const std::string &line) {
    size_t count = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) count += l == line;
    return count;
}

// The README: where physical memory cannot be read, tavo -v prints the
// search's 4096 read_mem lines, each naming the error; the commands it
// gives instead print none, and still run every other report.
TEST(DocumentedClaims, VerboseRunWhereMemoryCannotBeRead) {
    const std::string readme = source_file("README.md");
    ASSERT_NE(readme.find("prints 4096 lines `read_mem:`"), std::string::npos);
    std::string instead;
    for (const CommandBlock &block : markdown_blocks("README.md"))
        for (const std::string &command : commands_of(block))
            if (command.find("tavo -r isa") != std::string::npos) instead = command;
    ASSERT_FALSE(instead.empty()) << "the README gives no command without the search";
    struct Case {
        const char *open_error;
        const char *line;
    };
    const Case cases[] = {{nullptr, "read_mem: No such file or directory"}, {"EACCES", "read_mem: Permission denied"}};
    for (const Case &c : cases) {
        MachineImage image;
        machine_without_memory(image, c.open_error);
        RunResult verbose = run({.program = "tavo", .args = {"-v"}, .image = &image});
        EXPECT_EQ(verbose.status, 0) << verbose.err;
        EXPECT_EQ(count_lines(verbose.out, c.line), 4096u) << c.line;
        Scratch scratch;
        RunResult r = run_script(instead, scratch, image);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("read_mem:"), std::string::npos) << instead;
        for (const char *report : {"cpu", "memory", "console", "ISA Plug-and-Play", "PCI", "cfg"})
            EXPECT_NE(r.out.find(std::string("\nReport about ") + report), std::string::npos) << report;
    }
}

// The README and the manual: the memory error lines of a default run
// where /dev/mem is missing (two: its open, and the PC Card probe's look
// for the devices) and where it cannot be opened (one).
TEST(DocumentedClaims, MemoryErrorLinesOfADefaultRun) {
    struct Case {
        const char *open_error;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {nullptr,
         {"ERROR: Unable to open memory: No such file or directory",
          "ERROR: Unable to stat /dev/mem or /dev/kmem: No such file or directory"}},
        {"EACCES", {"ERROR: Unable to open memory: Permission denied"}},
    };
    for (const Case &c : cases) {
        MachineImage image;
        machine_without_memory(image, c.open_error);
        RunResult r = run({.program = "tavo", .image = &image});
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> errors;
        for (const std::string &line : lines_of(r.err))
            if (line.starts_with("ERROR: ")) errors.push_back(line);
        EXPECT_EQ(errors, c.errors) << r.err;
    }
}

// The README's exit statuses: with SIGPIPE at its default, output to a pipe
// nobody reads ends the run by the signal (the shell's 141) without a word.
TEST(DocumentedClaims, PipeNobodyReadsEndsTheRunBySignal) {
    MachineImage image;
    rich::build(image);
    RunResult r = run({.program = "kip", .args = {"-v", "rom", "mp", "isa", "rom", "mp", "isa"}, .image = &image,
                       .in_child = [] {
                           signal(SIGPIPE, SIG_DFL);
                           int ends[2];
                           if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(126);
                           ::close(ends[0]);
                       }});
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(source_file("README.md").find("| 128 + n | signal n ended the run"), std::string::npos);
}

// The README's exit status table lists the statuses the program chooses,
// no more and no less.
TEST(DocumentedClaims, ReadmeExitStatusesAreTheProgramsOwn) {
    std::set<int> listed;
    for (const std::string &line : lines_of(source_file("README.md"))) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(\| ([0-9]+) \| .*\|)"))) listed.insert(std::stoi(m[1].str()));
    }
    std::set<int> chosen;
    for (const StatusFacts &fixed : program_exit_statuses()) chosen.insert(fixed.status);
    EXPECT_EQ(listed, chosen);
}

// The words of a shell assignment in scripts/setup ("packages=\"a b\"").
std::vector<std::string> setup_list(const std::string &name) {
    std::smatch m;
    const std::string setup = source_file("scripts/setup");
    if (!std::regex_search(setup, m, std::regex("\n" + name + "=\"([^\"$]*)\""))) return {};
    std::istringstream in(m[1].str());
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The README names every package scripts/setup installs, for running and
// for the tests.
TEST(DocumentedClaims, ReadmeNamesEveryPackageOfTheSetUp) {
    const std::string readme = source_file("README.md");
    const std::string setup_part = readme.substr(0, readme.find("\n## An example"));
    for (const char *list : {"packages", "test_packages"}) {
        std::vector<std::string> packages = setup_list(list);
        EXPECT_FALSE(packages.empty()) << "scripts/setup has no list " << list;
        for (const std::string &package : packages)
            EXPECT_NE(setup_part.find("`" + package + "`"), std::string::npos) << package << " is not named";
    }
}

// The README's layout table has a row for every directory of the tree and
// names every file of the directories it describes file by file.
TEST(DocumentedClaims, LayoutNamesEveryDirectoryAndFile) {
    std::map<std::string, std::string> rows;
    for (const std::string &line : lines_of(source_file("README.md"))) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(\| `([^`]+)/` \| (.*) \|)"))) rows[m[1].str()] = m[2].str();
    }
    for (const fs::directory_entry &entry : fs::directory_iterator(TAVO_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name == ".git" || name.starts_with("build") || name.starts_with("fuzz-build")) continue;
        EXPECT_TRUE(rows.count(name)) << "the layout table has no row for " << name << "/";
    }
    for (const fs::directory_entry &entry : fs::directory_iterator(fs::path(TAVO_SOURCE_DIR) / "tests")) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string() + "/";
        EXPECT_NE(rows["tests"].find("`" + name + "`"), std::string::npos) << "the layout row of tests/ does not name " << name;
    }
    for (const char *dir : {"front", "common", "data", "reports", "platform", "cmake", "packaging", "completions"}) {
        const std::string &row = rows[dir];
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(fs::path(TAVO_SOURCE_DIR) / dir)) {
            if (!entry.is_regular_file() || entry.path().filename() == "CMakeLists.txt") continue;
            const std::string stem = entry.path().stem().string();
            EXPECT_TRUE(std::regex_search(row, std::regex("(^|[^A-Za-z0-9_-])" + stem + "([^A-Za-z0-9_-]|$)")))
                << "the layout row of " << dir << "/ does not name " << fs::relative(entry.path(), TAVO_SOURCE_DIR).string();
        }
    }
}

// Every source file opens with its licence line (after a #! line); the
// documents, the licence text itself, the packaging's declarations, the
// fuzzers' regression inputs, the file systems copied from real machines
// and the program's outputs kept for comparison are no source.
TEST(DocumentedClaims, EverySourceFileCarriesItsLicenceLine) {
    const fs::path root = TAVO_SOURCE_DIR;
    const std::set<std::string> not_source = {"COPYING", ".gitignore", "packaging/copyright", "packaging/changelog"};
    size_t checked = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (it->is_directory()) {
            if (relative == ".git" || relative == "fuzz/corpus" || relative == "tests/fixtures" ||
                relative == "tests/e2e/golden" ||
                (it.depth() == 0 && (relative.starts_with("build") ||
                                                                                       relative.starts_with("fuzz-build"))))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || not_source.count(relative) || it->path().extension() == ".md" ||
            it->path().extension() == ".swp" || relative == ".git")
            continue;
        std::ifstream in(it->path());
        std::string first, second;
        std::getline(in, first);
        std::getline(in, second);
        const std::string &head = first.starts_with("#!") ? second : first;
        EXPECT_NE(head.find("SPDX-License-Identifier: GPL-2.0-or-later"), std::string::npos)
            << relative << " does not open with its licence line";
        ++checked;
    }
    EXPECT_GT(checked, 100u);
}

}  // namespace
