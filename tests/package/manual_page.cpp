// SPDX-License-Identifier: GPL-2.0-or-later
// The manual pages against the program: every name, option and report the
// program knows is in tavo(1), where a reader looks for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_facts.h"
#include "support/image.h"

using namespace tavotest;

namespace {

// The lines of the section .SH NAME (title without quotes), up to the next.
std::vector<std::string> section(const std::vector<std::string> &page, const std::string &title) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string &line : page) {
        if (line.rfind(".SH ", 0) == 0) {
            std::string name = line.substr(4);
            name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
            inside = name == title;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The option letters written as \-x or \-xyz in some lines, sorted.
std::string option_letters(const std::vector<std::string> &lines) {
    static const std::regex option(R"(\\-([A-Za-z]+))");
    std::set<char> letters;
    for (const std::string &line : lines)
        for (std::sregex_iterator m(line.begin(), line.end(), option), end; m != end; ++m)
            for (char c : (*m)[1].str()) letters.insert(c);
    return std::string(letters.begin(), letters.end());
}

std::string sorted(std::string letters) {
    std::sort(letters.begin(), letters.end());
    return letters;
}

// The synopsis of each name: the block from ".B name" to the next .PP.
std::map<std::string, std::vector<std::string>> synopsis_blocks(const std::vector<std::string> &page) {
    std::map<std::string, std::vector<std::string>> blocks;
    std::string current;
    for (const std::string &line : section(page, "SYNOPSIS")) {
        if (line == ".PP") {
            current.clear();
        } else if (current.empty() && line.rfind(".B ", 0) == 0) {
            current = line.substr(3);
        } else if (!current.empty()) {
            blocks[current].push_back(line);
        }
    }
    return blocks;
}

// The tag lines of a section's tagged paragraphs, each with the lines of
// its paragraph.
std::vector<std::pair<std::string, std::vector<std::string>>> tagged_paragraphs(const std::vector<std::string> &lines) {
    std::vector<std::pair<std::string, std::vector<std::string>>> paragraphs;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == ".TP" && i + 1 < lines.size()) {
            paragraphs.push_back({lines[i + 1], {}});
            ++i;
        } else if (lines[i] == ".PP" || lines[i].rfind(".SS", 0) == 0) {
            if (!paragraphs.empty()) paragraphs.back().second.push_back("");
        } else if (!paragraphs.empty()) {
            paragraphs.back().second.push_back(lines[i]);
        }
    }
    return paragraphs;
}

// The words of a tag such as .BR cpu ", " cpu_id, without font macros and
// punctuation.
std::vector<std::string> tag_words(std::string tag) {
    if (tag.rfind(".", 0) == 0) tag = tag.substr(tag.find(' ') + 1);
    for (char &c : tag)
        if (c == '"' || c == ',') c = ' ';
    std::vector<std::string> words;
    std::istringstream in(tag);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

const std::vector<std::string> &tavo_page() {
    static const std::vector<std::string> page = lines_of(source_file("docs/man/tavo.1"));
    return page;
}

TEST(ManualPage, NameLineCarriesEveryName) {
    std::vector<std::string> name = section(tavo_page(), "NAME");
    ASSERT_EQ(name.size(), 1u);
    for (const PersonalityFacts &p : personalities())
        EXPECT_NE(name[0].find(p.name), std::string::npos) << p.name;
}

TEST(ManualPage, SynopsisOfEachNameShowsExactlyTheOptionsItAccepts) {
    auto blocks = synopsis_blocks(tavo_page());
    ASSERT_EQ(blocks.size(), personalities().size());
    for (const PersonalityFacts &p : personalities()) {
        ASSERT_TRUE(blocks.count(p.name)) << "no synopsis for " << p.name;
        EXPECT_EQ(option_letters(blocks[p.name]), sorted(p.accepted)) << p.name;
    }
}

TEST(ManualPage, OptionsSectionDescribesEveryOptionWithItsArgument) {
    std::string all_letters, with_argument;
    for (const PersonalityFacts &p : personalities()) {
        all_letters += p.letters;
        with_argument += p.with_argument;
    }
    std::map<char, std::string> tags;
    for (const auto &[tag, body] : tagged_paragraphs(section(tavo_page(), "OPTIONS"))) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(tag, m, std::regex(R"(\.BI? \\-([A-Za-z])( .*)?)"))) << tag;
        tags[m[1].str()[0]] = tag;
    }
    std::set<char> described;
    for (const auto &[letter, tag] : tags) described.insert(letter);
    for (char c : all_letters) {
        ASSERT_TRUE(tags.count(c)) << "-" << c << " is not described";
        bool argument = with_argument.find(c) != std::string::npos;
        EXPECT_EQ(tags[c].rfind(".BI ", 0) == 0, argument) << tags[c];
        described.erase(c);
    }
    EXPECT_TRUE(described.empty()) << "described but not an option: -" << *described.begin();
}

TEST(ManualPage, ReportsSectionFollowsTheRegistry) {
    auto paragraphs = tagged_paragraphs(section(tavo_page(), "REPORTS"));
    std::vector<std::vector<std::string>> names = report_names();
    ASSERT_EQ(paragraphs.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(tag_words(paragraphs[i].first), names[i]) << paragraphs[i].first;
        ASSERT_FALSE(paragraphs[i].second.empty()) << names[i][0] << " has no description";
    }
}

// The EXIT STATUS section against the statuses the program chooses itself:
// a paragraph for each, with its errno name, and no number it never ends
// with. The statuses passed on from elsewhere (a failure's errno value, the
// pager's status, a signal's) are described under tags that are no number.
void expect_exit_statuses(const std::string &page_file, const std::vector<StatusFacts> &statuses) {
    std::map<int, std::string> listed;
    for (const auto &[tag, body] : tagged_paragraphs(section(lines_of(source_file(page_file)), "EXIT STATUS"))) {
        std::smatch m;
        if (!std::regex_match(tag, m, std::regex(R"(\.B ([0-9]+))"))) continue;
        std::string text;
        for (const std::string &line : body) text += line + "\n";
        EXPECT_TRUE(listed.emplace(std::stoi(m[1].str()), text).second) << page_file << ": " << tag << " twice";
    }
    for (const StatusFacts &fixed : statuses) {
        auto found = listed.find(fixed.status);
        ASSERT_NE(found, listed.end()) << page_file << " does not list status " << fixed.status;
        if (!fixed.errno_name.empty()) {
            EXPECT_NE(found->second.find("(" + fixed.errno_name), std::string::npos)
                << page_file << ": status " << fixed.status << " does not say it is " << fixed.errno_name;
        }
        listed.erase(found);
    }
    for (const auto &[status, text] : listed) ADD_FAILURE() << page_file << " lists status " << status << ", which the program never chooses";
}

TEST(ManualPage, ExitStatusesAreTheProgramsOwn) {
    expect_exit_statuses("docs/man/tavo.1", program_exit_statuses());
    expect_exit_statuses("docs/man/tavo-capture.1", capture_exit_statuses());
}

// tavo-capture(1) against the capture tool's own help.
TEST(ManualPage, CapturePageDescribesTheOptionsOfItsHelp) {
    const std::string letters = capture_options();
    if (letters.empty()) GTEST_SKIP() << "tavo-capture is not built";
    std::vector<std::string> page = lines_of(source_file("docs/man/tavo-capture.1"));
    std::string described;
    for (const auto &[tag, body] : tagged_paragraphs(section(page, "OPTIONS"))) described += option_letters({tag});
    std::vector<std::string> synopsis = section(page, "SYNOPSIS");
    for (char c : letters) {
        EXPECT_NE(described.find(c), std::string::npos) << "-" << c << " is not described";
        EXPECT_NE(option_letters(synopsis).find(c), std::string::npos) << "-" << c << " is not in the synopsis";
    }
}

}  // namespace
