// SPDX-License-Identifier: GPL-2.0-or-later
// The console report's text helpers: line trimming, field splitting, the
// key = value rule, the sound resource pattern and the logical lines of the
// mouse description list.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/console.h"

using namespace std::string_literals;

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so fclose never gets null here.
struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File text_file(const std::string &text) {
    FILE *f = tmpfile();
    if (f) {
        // Writing by size keeps NUL bytes in the text, which a string function would stop at.
        fwrite(text.data(), 1, text.size(), f);
        // Goes back to the first byte; a stream also needs such a repositioning between writing
        // and reading.
        rewind(f);
    }
    return File(f);
}

// Reads until null and copies each line at once, so nothing depends on the returned pointer after
// the next call. If no temporary file could be made, readCfgLine gets null and the list is empty.
std::vector<std::string> logical_lines(const std::string &text) {
    File f = text_file(text);
    std::vector<std::string> lines;
    while (const char *line = console::readCfgLine(f.get())) lines.emplace_back(line);
    return lines;
}

}  // namespace

TEST(ConsoleText, TrimLineRemovesWhiteSpaceAtBothEnds) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  word  \n", "word"},
        {"\tkey = value ;\r\n", "key = value ;"},
        {"inner  blanks\tstay", "inner  blanks\tstay"},
    };
    for (const auto &c : cases) {
        // The helper works on a copy in a writable buffer, which must live until the result has
        // been compared.
        std::string buffer = c.in;
        EXPECT_STREQ(console::trim_line(buffer.data()), c.out) << '"' << c.in << '"';
    }
}

TEST(ConsoleText, NextTokenSkipsRunsOfSeparators) {
    // The separator may change from call to call. With "a.b.c.d" the second call looks for ':',
    // finds none and takes all of "b.c.d", so the third has nothing left.
    const struct {
        const char *in;
        std::vector<const char *> separators;
        std::vector<std::string> tokens;  // up to the first missing one
    } cases[] = {
        {"console:acme.vga.c.m", {":", ".", ".", ".", "."}, {"console", "acme", "vga", "c", "m"}},
        {"::tty01:a..b...c.d.", {":", ".", ".", ".", ".", "."}, {"tty01", "a", "b", "c", "d"}},
        {"a.b:c.d", {".", ":", ".", "."}, {"a", "b", "c", "d"}},
        {"a.b.c.d", {".", ":", ".", "."}, {"a", "b.c.d"}},
        {"tty01:a:b.c", {":", ".", "."}, {"tty01", "a:b", "c"}},
        {"...", {"."}, {}},
        {"", {":"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        std::string buffer = c.in;
        // Each call moves the cursor past the token it returned, so the next call goes on from
        // there and may use another separator.
        char *cursor = buffer.data();
        std::vector<std::string> tokens;
        for (const char *sep : c.separators) {
            char *token = console::next_token(cursor, sep);
            if (!token) break;
            tokens.emplace_back(token);
        }
        EXPECT_EQ(tokens, c.tokens);
        // Holds both when the separators ran out and when a missing token ended the loop early.
        EXPECT_EQ(console::next_token(cursor, "."), nullptr) << "the line is used up";
    }
}

TEST(ConsoleText, KeyLineRule) {
    // A semicolon ends the value even inside quotes, so "a;b" in quotes gives a, and one before
    // the equals sign means no match. Blanks before the semicolon stay, as in "8 ". An empty value
    // is accepted without quotes but refused with them.
    const struct {
        const char *line;
        const char *key;
        bool applies;
        std::string value;
    } cases[] = {
        {"DEPTH = 8;", "DEPTH", true, "8"},
        {"depth=8", "DEPTH", true, "8"},
        {"DEPTH\t=\t8 ;", "DEPTH", true, "8 "},
        {"DEPTH = 8 ; comment", "DEPTH", true, "8 "},
        {"DEPTH =", "DEPTH", true, ""},
        {"DEPTH = ;", "DEPTH", true, ""},
        {"VISUAL = \"PseudoColor\";", "VISUAL", true, "PseudoColor"},
        {"VISUAL = \"Pseudo Color\" trailing", "VISUAL", true, "Pseudo Color"},
        {"VISUAL = \"unterminated", "VISUAL", true, "unterminated"},
        {"VISUAL = \"a;b\"", "VISUAL", true, "a"},
        {"VISUAL = \"\";", "VISUAL", false, ""},
        {"VISUAL = \"", "VISUAL", false, ""},
        {"DEPTH 8", "DEPTH", false, ""},
        {"DEPTH", "DEPTH", false, ""},
        {"DEPTHS = 8", "DEPTH", false, ""},
        {"DEPT = 8", "DEPTH", false, ""},
        {"DEPTH ; = 8", "DEPTH", false, ""},
        {"Type=crt", "Type", true, "crt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::string buffer = c.line;
        // value is only a view, so buffer is declared in the same scope and outlives it. Its
        // content is compared only when the rule applies.
        std::string_view value = "untouched";
        ASSERT_EQ(console::key_line_applies(buffer.data(), c.key, &value), c.applies);
        if (c.applies) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(ConsoleText, SoundResourcesAllZero) {
    // The item needs a name, then at, irq and drq in that order, each with a number; text after
    // them is ignored. 4294967296 is 2^32 and 0x10000000000000000 is 2^64: both would become zero
    // if cut to 32 or 64 bits, and must not pass as zero.
    const struct {
        const char *item;
        bool zero;
    } cases[] = {
        {"Gravis at 0x0 irq 0 drq 0", true},
        {"Gravis at 0 irq 0 drq 0", true},
        {"Gravis at 0X000 irq 00 drq -0", true},
        {"Gravis at  0x0  irq\t0 drq 0 and more", true},
        {"SoundBlaster at 0x220 irq 5 drq 1", false},
        {"Gravis at 0x0 irq 0 drq 1", false},
        {"Gravis at 0x10 irq 0 drq 0", false},
        {"Gravis at 0x0 irq 0", false},
        {"Gravis at 0x0 drq 0 irq 0", false},
        {"Gravis irq 0 drq 0", false},
        {"Gravis at x irq 0 drq 0", false},
        {"Gravis at 0x0 irq 4294967296 drq 0", false},
        {"Gravis at 0x10000000000000000 irq 0 drq 0", false},
        {"at 0x0 irq 0 drq 0", false},
        {"", false},
    };
    for (const auto &c : cases) EXPECT_EQ(console::resources_all_zero(c.item), c.zero) << c.item;
}

TEST(ConsoleText, ReadCfgLineJoinsAndSkips) {
    // A null stream counts as having no lines, which logical_lines relies on when text_file fails.
    EXPECT_EQ(console::readCfgLine(nullptr), nullptr);
    // Emptiness is judged after joining, so backslashes alone give no line at all, while "a\"
    // followed by an empty line gives just a. The NUL case needs the s suffix, since a plain
    // literal would be cut at the NUL when made into a string.
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"plain lines, the last without newline", "one\ntwo", {"one", "two"}},
        {"empty lines and line ends are dropped", "\n\r\n\none\r\r\n\ntwo\n\n", {"one", "two"}},
        {"a backslash joins without a separator", "ps2 /dev/mo\\\nuse 1\nnext\n", {"ps2 /dev/mouse 1", "next"}},
        {"a continuation of an empty line", "a\\\n\nb\n", {"a", "b"}},
        {"a continuation at the end of the file", "a\\\nb\\", {"ab"}},
        {"backslashes alone", "\\\n\\\n\\", {}},
        {"blanks are kept", "  a  \\\n  b  \n", {"  a    b  "}},
        {"only the last backslash goes", "a\\\\\nb\n", {"a\\b"}},
        {"a NUL ends the text of its line", "ab\0cd\nef\n"s, {"ab", "ef"}},
        {"an empty file", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logical_lines(c.text), c.lines);
    }
}

TEST(ConsoleText, ReadCfgLineGrowsForLongLogicalLines) {
    std::string text, joined;
    // Makes one logical line of 200 pieces of 97 characters, 19400 in all before "end". The letter
    // changes with each piece, so a lost or swapped piece shows in the comparison.
    for (int i = 0; i < 200; ++i) {
        std::string piece(97, static_cast<char>('a' + i % 26));
        text += piece + "\\\n";
        joined += piece;
    }
    text += "end\nafter\n";
    EXPECT_EQ(logical_lines(text), (std::vector<std::string>{joined + "end", "after"}));

    // A physical line longer than the buffer comes back in pieces that add
    // up to the whole line.
    std::string wide(50000, 'w');
    std::vector<std::string> pieces = logical_lines(wide + "\nlast\n");
    // Two pieces and "last" are the least that prove the wide line was split; with fewer, the
    // check of the joined text would say nothing about splitting. It also guards back() against an
    // empty list.
    ASSERT_GE(pieces.size(), 3u);
    EXPECT_EQ(pieces.back(), "last");
    std::string whole;
    // Stops before the final entry, which is "last" and not part of the wide line.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) whole += pieces[i];
    EXPECT_EQ(whole, wide);
}
