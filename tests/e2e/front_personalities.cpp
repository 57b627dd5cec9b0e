// SPDX-License-Identifier: GPL-2.0-or-later
// The four personalities: names, options, help, usage errors, version,
// pager, silent answers, presence questions and the default run.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/image.h"

using namespace tavotest;

namespace {

// Runs the program under its four names and compares what it prints and returns with texts rebuilt
// here. The help builders put the expected text together from the version line, the shared option
// block and this report list, so a change to the program's help must be made here too. FrontImage
// gives each test a fresh machine image and runs programs on it through go(); FrontPager adds two
// pager scripts to that. Where whole reports would be too much to compare, headers_in reduces the
// output to the report names in order.
const char report_list_text[] =
    "    cpu, cpu_id, cpu_type\n        CPU model and speed\n"
    "    ram, mem, memory\n        System memory statistics\n"
    "    rom, bios\n        System ROM statistics\n"
    "    mp, gpi\n        Multiprocessor information\n"
    "    con, console, screen, keyboard, kbd, sound, audio\n        Console configuration\n"
    "    bus, all_bus, all_buss\n        Info on all CPU busses found\n"
    "    eisa, eisa_bus, eisa_buss\n        Info on EISA bus devices\n"
    "    isa, isa_bus, isa_buss, pnp, isa_pnp\n        Info on ISA Plug-and-Play devices\n"
    "    pci, pci_bus, pci_buss\n        Info on PCI bus devices\n"
    "    pcmcia, pcmcia_bus, pcmcia_buss\n        Info on PCMCIA bus devices\n"
    "    cfg, config\n        Configuration information\n";

// The version line holds the link time, so it cannot be a constant here. The program is run once,
// on the first call, and the text is kept for later calls. It is taken from stderr, where -V
// writes, without its final newline.
std::string version_text() {
    static std::string text = [] {
        RunResult r = run({.program = "tavo", .args = {"-V"}});
        return r.err.substr(0, r.err.size() - 1);
    }();
    return text;
}

// The extra text goes at the end of the synopsis line, before the options common to all four
// names. An empty one adds nothing, not even the blank, as quoddle needs.
std::string std_help(const std::string &name, const std::string &extra) {
    std::string text = name + "   " + version_text() + "\n\nUse:\n    " + name + " -V\n        Display version message\n    " +
                       name + " -h\n        Display this help message\n    " + name +
                       " [-v] [-l <lib_dir>] [-m] [-p <pager>] [-n <kernel>]";
    if (!extra.empty()) text += " " + extra;
    text +=
        "\n        -v           Verbose output\n        -l <lib_dir> Specify library directory\n"
        "                         default: $TAVOLIBDIR or .:./usr/lib/tavo:/usr/lib/tavo\n"
        "        -m           Output processed by a pager\n        -p <pager>   Specify pager (implies -m)\n"
        "                         default: $PAGER or /usr/bin/more\n        -n <kernel>  Specify kernel\n"
        "                         default: search for it\n";
    return text;
}

// The text starts without the blank line that the program prints before it, so callers put "\n" or
// a message in front. Any name other than tavo, kip and hasit gets the quoddle text.
std::string help_of(const std::string &personality) {
    if (personality == "tavo")
        return std_help("tavo", "[-r <report>] [-s]") +
               "        -r <report>  Specify report\n                         Note: multiple reports are supported\n"
               "        -s           Silent; return success or fail status\n"
               "\nReports available:\n" +
               report_list_text;
    if (personality == "kip") return std_help("kip", "[-r] <stuff>") + "\nStuff I Think I know about:\n" + report_list_text;
    if (personality == "hasit") return std_help("hasit", "<stuff>") + "\nStuff I Think I know about:\n" + report_list_text;
    return std_help("quoddle", "");
}

// A quiet machine: fixed name and time, no buses, empty physical memory.
class FrontImage : public ::testing::Test {
protected:
    void SetUp() override {
        image.machine = {{"hostname", "box"}, {"time", 930000000}};
        image.save();
        // Memory of size 0 can be opened but gives no bytes. Leaving it out would make the opening
        // itself fail, and a question such as eisa would then print an error line.
        image.set_mem_size(0);
    }
    // Covers runs that differ just in program and arguments. Tests that set the environment or
    // argv[0] call run directly and must pass &image themselves.
    RunResult go(const std::string &program, std::vector<std::string> args) {
        return run({.program = program, .args = std::move(args), .image = &image});
    }
    MachineImage image;
};

TEST(FrontVersion, StampHasTheLinkDateForm) {
    RunResult r = run({.program = "tavo", .args = {"-V"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // A day below 10 is padded with a blank, as in the compiler's __DATE__, so the first day
    // character may be a blank or 1 to 3. regex_match needs the whole of stderr to fit, so nothing
    // may follow the newline.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("Version: [A-Z][a-z]{2} [ 123][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\n")))
        << r.err;
}

TEST_F(FrontImage, HelpOfEachPersonality) {
    for (const char *name : {"tavo", "kip", "quoddle", "hasit"}) {
        SCOPED_TRACE(name);
        RunResult r = go(name, {"-h"});
        EXPECT_EQ(r.out, "\n" + help_of(name));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(FrontImage, VersionAndHelpWhicheverComesFirst) {
    // Options act as they are parsed, and both of these end the run, so the first one wins. The
    // version goes to stderr and the help to stdout, which shows which of them ran.
    RunResult r = go("kip", {"-V", "-h"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, version_text() + "\n");
    EXPECT_EQ(r.status, 0);
    r = go("kip", {"-h", "-V"});
    EXPECT_EQ(r.out, "\n" + help_of("kip"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

struct UsageCase {
    std::string program;
    std::vector<std::string> args;
    std::string message;    // after the blank line
    std::string parser;     // getopt's own complaint, "" when none
    // Name whose help text is expected after the message. It is passed to the function of the same
    // name.
    std::string help_of;
    int status;
};

TEST_F(FrontImage, UsageErrors) {
    // Three kinds of error meet here. getopt itself rejects an unknown option or a missing
    // argument and adds its own line. It accepts -r for quoddle and hasit, but the personality
    // then refuses it, so no parser line appears. Operands are refused by the program: tavo and
    // quoddle name just the first character, so xyz is reported as x, while kip and hasit show the
    // whole word. Asking kip or hasit for nothing also prints help, but with status 0.
    const std::vector<UsageCase> cases = {
        {"tavo", {"-X"}, "Unexpected parameter: X", "invalid option -- 'X'", "tavo", 22},
        {"kip", {"-s"}, "Unexpected parameter: s", "invalid option -- 's'", "kip", 22},
        {"quoddle", {"-r", "cpu"}, "Unexpected parameter: r", "", "quoddle", 22},
        {"hasit", {"-r", "cpu"}, "Unexpected parameter: r", "", "hasit", 22},
        {"tavo", {"-l"}, "Unexpected parameter: l", "option requires an argument -- 'l'", "tavo", 22},
        {"kip", {"-p"}, "Unexpected parameter: p", "option requires an argument -- 'p'", "kip", 22},
        {"tavo", {"x"}, "Unexpected parameter: x", "", "tavo", 22},
        {"quoddle", {"xyz"}, "Unexpected parameter: x", "", "quoddle", 22},
        {"kip", {"memo"}, "I don't grok memo?", "", "kip", 22},
        {"kip", {"mca"}, "I don't grok mca?", "", "kip", 22},
        {"hasit", {"mca_bus"}, "I don't grok mca_bus?", "", "hasit", 22},
        {"tavo", {"-r", "nosuch"}, "No such report: nosuch", "", "tavo", 22},
        {"kip", {}, "What kip need?", "", "kip", 0},
        {"hasit", {}, "What I got you need?", "", "hasit", 0},
    };
    for (const UsageCase &c : cases) {
        std::string words = c.program;
        for (const auto &a : c.args) words += " " + a;
        SCOPED_TRACE(words);
        RunResult r = go(c.program, c.args);
        EXPECT_EQ(r.out, "\n" + c.message + "\n" + help_of(c.help_of));
        // getopt starts its complaint with argv[0], here the full build path, and writes it to
        // stderr; the program's own message and the help go to stdout.
        EXPECT_EQ(r.err, c.parser.empty() ? "" : build_path(c.program) + ": " + c.parser + "\n");
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(FrontImage, PersonalityFromTheLastPathComponent) {
    TempDir links;
    // The comparison is exact and case matters, so KIP is not kip. A name that is not known, such
    // as tavo2, behaves as tavo.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"kip", "kip"}, {"KIP", "tavo"}, {"tavo2", "tavo"}, {"hasit", "hasit"}, {"quoddle", "quoddle"}};
    for (const auto &[link, personality] : names) {
        SCOPED_TRACE(link);
        // All links lead to the same binary, so the name it is started by is the sole difference
        // between the runs.
        std::filesystem::create_symlink(build_path("tavo"), links / link);
        RunResult r = run({.program = links / link, .args = {"-h"}, .image = &image});
        EXPECT_EQ(r.out, "\n" + help_of(personality));
        EXPECT_EQ(r.status, 0);
    }
    // argv[0] with trailing slashes still names kip.
    RunResult r = run({.program = build_path("tavo"), .args = {"-h"}, .image = &image, .argv0 = "/some/where/kip//"});
    EXPECT_EQ(r.out, "\n" + help_of("kip"));
}

TEST_F(FrontImage, SilentAnswers) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The names are taken in order and the first failure sets the status: 19 for something absent,
    // 22 for an unknown name. So pcmcia before nosuch gives 19 and the reverse order gives 22.
    // MEMORY shows that case does not matter.
    const std::vector<Case> cases = {
        {{"-s"}, 0},
        {{"-s", "-r", "nosuch"}, 22},
        {{"-s", "-r", "eisa"}, 19},
        {{"-s", "-r", "cpu", "-r", "MEMORY"}, 0},
        {{"-s", "-r", "pcmcia", "-r", "nosuch"}, 19},  // later names are not looked at
        {{"-s", "-r", "nosuch", "-r", "pcmcia"}, 22},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        RunResult r = go("tavo", c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(FrontImage, HasitAnswers) {
    RunResult r = go("hasit", {"-v", "eisa", "cpu"});
    // All names must be present for a yes: cpu is there, but the absent eisa before it decides.
    // The words appear because of -v; without it the status is the whole answer.
    EXPECT_EQ(r.out, "Nope! :-(\n");
    EXPECT_EQ(r.status, 19);
    r = go("hasit", {"-v", "ram", "mem", "Memory", "cfg"});
    EXPECT_EQ(r.out, "Sure do! :-)\n");
    EXPECT_EQ(r.status, 0);
    r = go("hasit", {"cpu"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    // Every name is checked, also after an absent one.
    r = go("hasit", {"pcmcia", "nosuch"});
    EXPECT_EQ(r.out, "\nI don't grok nosuch?\n" + help_of("hasit"));
    // The unknown name outweighs the absent one, so the status is 22 and not 19. This differs from
    // tavo -s, which stops at the first failure.
    EXPECT_EQ(r.status, 22);
}

// The sequence of report headers in a run's output.
std::vector<std::string> headers_in(const std::string &out) {
    std::vector<std::string> names;
    // Tied to the host name box that FrontImage sets; with another name no header would be found.
    // The dot does not match a newline, so the captured name stays within one line.
    std::regex header("\nReport about (.*) for box on ");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), header); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

TEST_F(FrontImage, DefaultRunInRegistryOrder) {
    RunResult r = go("tavo", {});
    // tavo includes the MP report even on this machine without a multiprocessor kernel. EISA, ISA
    // and PCMCIA leave no header in the default run.
    EXPECT_EQ(headers_in(r.out), (std::vector<std::string>{"cpu", "memory", "ROM", "MP", "console", "PCI", "cfg"}));
    EXPECT_EQ(r.status, 0);
    // quoddle runs what is present: mp only on a multiprocessor kernel.
    r = go("quoddle", {});
    EXPECT_EQ(headers_in(r.out), (std::vector<std::string>{"cpu", "memory", "ROM", "console", "PCI", "cfg"}));
    EXPECT_EQ(r.status, 0);
}

TEST_F(FrontImage, NamedReportsInCommandLineOrder) {
    RunResult r = go("tavo", {"-r", "cfg", "-r", "RAM", "-r", "BUS"});
    // Names are matched without regard to case, and the header shows the report's own title, so
    // RAM appears as memory. The bus report has no header of its own here; what shows is the PCI
    // header.
    EXPECT_EQ(headers_in(r.out), (std::vector<std::string>{"cfg", "memory", "PCI"}));
    EXPECT_EQ(r.status, 0);
    r = go("kip", {"Memory", "MEM"});
    // Two names of one report print it twice; duplicates are not dropped.
    EXPECT_EQ(headers_in(r.out), (std::vector<std::string>{"memory", "memory"}));
    // Parsing stops at the first operand: -v is a name, not an option.
    r = go("kip", {"ram", "-v"});
    EXPECT_EQ(headers_in(r.out), (std::vector<std::string>{"memory"}));
    EXPECT_NE(r.out.find("\nI don't grok -v?\n"), std::string::npos);
    EXPECT_EQ(r.status, 22);
    // The reports before a bad name are printed.
    r = go("tavo", {"-r", "ram", "-r", "nosuch"});
    EXPECT_EQ(headers_in(r.out), (std::vector<std::string>{"memory"}));
    EXPECT_TRUE(r.out.ends_with("\nNo such report: nosuch\n" + help_of("tavo")));
    EXPECT_EQ(r.status, 22);
}

TEST_F(FrontImage, DebugLinesOnlyWhereAsked) {
    RunResult r = go("kip", {"-X", "-l", "/tmp", "ram"});
    EXPECT_TRUE(r.err.starts_with("\nDEBUG: lib_dir is: /tmp\n")) << r.err;
    r = go("kip", {"-l", "/tmp", "-X", "ram"});
    // -X works from its place on the command line onward. The lib_dir line is written while -l is
    // parsed, so an -X that comes later is too late for it.
    EXPECT_EQ(r.err.find("lib_dir is"), std::string::npos) << r.err;
}

// A pager of the test's own marks every line that passes through it.
class FrontPager : public FrontImage {
protected:
    void SetUp() override {
        // Must stay: this override replaces the base SetUp, which fills, saves and sizes the
        // image.
        FrontImage::SetUp();
        // The script prints its own path as the mark, so a test can tell which pager a line went
        // through. Empty IFS and -r keep blanks and backslashes as they are. A last line without a
        // newline would be lost, since read then fails.
        scripts.write_file("mark", "#!/bin/sh\nwhile IFS= read -r line; do printf '%s|%s\\n' \"$0\" \"$line\"; done\n");
        std::filesystem::permissions(scripts / "mark", std::filesystem::perms::owner_all);
        // Uses a fixed mark, so its lines cannot be taken for those of the first script, and
        // sleeps before it reads anything.
        scripts.write_file("mark2", "#!/bin/sh\nsleep 0.2; while IFS= read -r line; do printf 'two|%s\\n' \"$line\"; done\n");
        std::filesystem::permissions(scripts / "mark2", std::filesystem::perms::owner_all);
    }
    TempDir scripts;
};

TEST_F(FrontPager, OutputAndDiagnosticsGoThroughThePager) {
    std::string pager = scripts / "mark";
    RunResult r = run({.program = "kip", .args = {"-X", "-p", pager, "-l", "/opt", "ram"}, .image = &image});
    // This line is written before the pager takes over, so it is the one diagnostic left on the
    // real stderr.
    EXPECT_EQ(r.err, "\nDEBUG: Pager is: " + pager + "\n");
    // Everything after -p arrives marked, the debug line first.
    std::string marked = pager + "|";
    // Both the debug text and the report begin with a newline, and the pager marks that empty line
    // too. Hence a bare mark stands before each of the two texts.
    EXPECT_TRUE(r.out.starts_with(marked + "\n" + marked + "DEBUG: lib_dir is: /opt\n" + marked + "\n" + marked +
                                  "Report about memory for box on "))
        << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST_F(FrontPager, PagerFromTheEnvironment) {
    std::string pager = scripts / "mark";
    RunResult r = run({.program = "kip", .args = {"-m", "-h"}, .image = &image, .env = {{"PAGER", pager}}});
    // -m stands before -h, so the pager is already running when the help is printed.
    EXPECT_TRUE(r.out.starts_with(pager + "|\n" + pager + "|kip   Version:")) << r.out;
    EXPECT_EQ(r.status, 0);
    // An empty PAGER means the default pager; a -p that cannot run is the
    // shell's complaint and an empty report.
    r = run({.program = "tavo", .args = {"-p", scripts / "none", "-r", "ram"}, .image = &image});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("not found"), std::string::npos) << r.err;
}

TEST_F(FrontPager, SecondPagerStartsAfterTheFirstEnded) {
    std::string first = scripts / "mark", second = scripts / "mark2";
    // -m starts the pager named by PAGER, and -p then replaces it with the second one.
    RunResult r = run({.program = "kip", .args = {"-m", "-p", second, "ram"}, .image = &image, .env = {{"PAGER", first}}});
    EXPECT_EQ(r.status, 0);
    // The first pager got nothing and was waited for; all output is the second's.
    EXPECT_TRUE(r.out.starts_with("two|\ntwo|Report about memory")) << r.out;
    EXPECT_EQ(r.out.find(first + "|"), std::string::npos) << r.out;
}

}  // namespace
