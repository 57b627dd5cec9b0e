// SPDX-License-Identifier: GPL-2.0-or-later
// Describing an assignment from an adapter description file read once into
// an index gives what a scan of the whole file from its start gives: the
// scan is written out here line by line, and both run over many generated
// files, with and without an index, and with one too small for the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings.h"
#include "platform/platform.h"
#include "support/console.h"

namespace {

// Holds one description as text and return value, so the written-out scan and the real code can be
// compared field by field.
struct Described {
    std::string out;
    int result;
};

// The scan: a state per line, header keys in order, DATA, the braces, and
// the data keys under the key line rule.
Described scan(const std::vector<std::string> &file, const std::string &path, const char *const ident[4]) {
    // The position in this table is also the state a header needs: MODEL, at 1, counts only once
    // VENDOR has matched and state is at least 1.
    static const char *const headers[4] = {"VENDOR", "MODEL", "CLASS", "MODE"};
    static const char *const labels[4] = {"Vendor", "Model", "Class", "Mode"};
    struct Key {
        const char *key, *label;
        bool plain;
    };
    // The order fixes which key is tried first on a line. Keys that are not plain give a row only
    // when verbose is set.
    static const Key keys[] = {{"XDRIVER", "X Driver", false}, {"VISUAL", "Visual", true},
                               {"DEPTH", "Depth", true},       {"PIXWIDTH", "Width", true},
                               {"PIXHEIGHT", "Height", true},  {"FREQUENCY", "Frequency", true}};
    std::string stored[4];
    std::string out;
    // States 0 to 3 count the headers matched so far, 4 means all four have matched, 5 means DATA
    // was seen and a brace is awaited, and 6 means inside the braces.
    int state = 0;
    bool printed = false;
    auto row = [&out](const std::string &label, std::string_view value) {
        // Pads so that values line up: "Depth" gets five blanks and "Frequency" one. A label
        // longer than 10 characters would make the unsigned count wrap.
        out += "\t    " + label + ":" + std::string(10 - label.size(), ' ') + std::string(value) + "\n";
    };
    for (std::string line : file) {
        int header = -1;
        for (int i = 0; i < 4 && header < 0; ++i) {
            size_t n = strlen(headers[i]);
            // line[n] is read only after the name has matched, so n is at most the length of the
            // line, where std::string still gives the terminator.
            if (console::starts_nocase(line.c_str(), headers[i]) && console::is_white(line[n])) header = i;
        }
        if (header >= 0) {
            // A header takes back its own match and all later ones, even inside braces. In state 4
            // a MODEL line drops state to 1, and only a matching identifier raises it to 2, so
            // CLASS and MODE must then match again.
            state = std::min(state, header);
            if (state < header) continue;
            size_t word = line.find_first_not_of(" \t", strlen(headers[header]));
            size_t word_end = line.find_first_of(" \t", word);
            // An identifier with nothing after it, as in "VENDOR acme", does not match, but the
            // state was already lowered above.
            if (word_end == std::string::npos) continue;
            if (!console::equal_nocase(line.substr(word, word_end - word), ident[header])) continue;
            // Reached only on a match. A mismatch leaves state at header, so a later line of the
            // same kind can still match.
            state = header + 1;
            std::string text = line.substr(line.find_first_not_of(" \t", word_end));
            // A quoted name runs to its closing quote, or to the end of the line if there is none:
            // "MODE mid \"800x600" stores 800x600. For "VGA" in quotes the closing quote is at 4,
            // so three characters are taken.
            if (text[0] == '"') text = text.substr(1, text.find('"', 1) == std::string::npos ? std::string::npos
                                                                                              : text.find('"', 1) - 1);
            stored[header] = text.substr(0, 127);
            continue;
        }
        // The whole line must be DATA, so "DATA more" does not count. A second DATA is accepted
        // too, and inside the braces it goes back to waiting for an opening one.
        if (console::equal_nocase(line, "DATA") && state >= 4) {
            state = 5;
        } else if (state == 5) {
            // Only the first character counts, so "{ DEPTH = 1" opens the block and its key is not
            // read. Other lines before the brace leave the state alone.
            if (line[0] == '{') state = 6;
        } else if (state == 6) {
            if (line[0] == '}') {
                // The next block needs all four headers again, while stored and printed carry on.
                // A second matching block therefore adds rows without repeating the heading.
                state = 0;
                continue;
            }
            for (const Key &k : keys) {
                std::string_view value;
                if (!console::key_line_applies(line.data(), k.key, &value)) continue;
                // A key held back here does not count as printed: without verbose, a block with
                // only XDRIVER gives no heading and result 2.
                if (verbose || k.plain) {
                    if (!printed) {
                        if (verbose) out += "\t    File:      " + path + "\n";
                        for (int i = 0; i < 4; ++i) row(labels[i], stored[i]);
                        printed = true;
                    }
                    row(k.label, value);
                }
                // A line belongs to at most one key, even when its row was held back.
                break;
            }
        }
    }
    // The result is 0 once any row was printed and 2 otherwise, whether or not the headers
    // matched.
    return {out, printed ? 0 : 2};
}

// Runs the real code on the same identifiers, in the order vendor, model, class, mode, and
// collects its output in memory.
Described described(const char *const ident[4]) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    int result = console::displayOneCard(out, ident[0], ident[1], ident[2], ident[3]);
    // The stream must be closed before text and size are read, since open_memstream only brings
    // them up to date on a flush or close. The buffer is then the caller's to free.
    fclose(out);
    Described d{std::string(text, size), result};
    free(text);
    return d;
}

}  // namespace

TEST(ConsoleAdapterIndex, SameAnswersAsAScanFromTheStart) {
    // Lines of every kind the scan tells apart, identifiers that match in
    // some case and ones that never do.
    const std::vector<std::string> pool = {
        "VENDOR acme \"Acme Corp\"", "vendor ACME Acme", "VENDOR other Other", "VENDOR acme",
        "MODEL vga \"VGA\"",         "Model VGA vga",    "MODEL svga Super",   "MODEL vga",
        "CLASS c1 \"Colour\"",       "class C1 colour",  "CLASS c2 Mono",      "CLASS c1",
        "MODE lo \"640x480\"",       "mode LO low",      "MODE hi \"1024x768\"", "MODE hi",
        "MODE mid \"800x600",        "DATA",             "data",               "DATA more",
        "{",                         "}",                "{ DEPTH = 1",        "}DEPTH = 2",
        "XDRIVER = \"vga\";",        "VISUAL = PseudoColor", "DEPTH=8 ;",      "DEPTH = \"\"",
        "PIXWIDTH\t= 640",           "PIXHEIGHT = 480; tail", "FREQUENCY = \"60\"", "DEPTHS = 9",
        "XDRIVER vga",               "something else",
    };
    // "C1" checks that case is ignored. "c3" here and "none" below are in no pool line, so they
    // cover the answer for nothing found.
    const char *const classes[] = {"c1", "C1", "c2", "c3"};
    const char *const modes[] = {"lo", "hi", "mid", "none"};
    // The fixed seed gives the same files on every run, so a failing round can be repeated.
    std::mt19937 random(20240607);

    tavotest::MachineImage image;
    tavotest::stamp_console(image);
    ASSERT_EQ(platform::try_select_backend(image.path().c_str()), "");
    // verbose is a global that outlives this test and is overwritten in the inner loop, so its
    // value is kept to be put back.
    const int saved_verbose = verbose;
    for (int round = 0; round < 300; ++round) {
        // Whole mode blocks, some with a line changed, among lines of any kind.
        std::vector<std::string> file;
        const size_t segments = 1 + random() % 12;
        for (size_t k = 0; k < segments; ++k) {
            if (random() % 2) {
                file.push_back(pool[random() % pool.size()]);
                continue;
            }
            std::vector<std::string> block;
            // The offsets depend on the order of the pool: 0 and 1, 4 and 5, 8 and 9 are the
            // matching VENDOR, MODEL and CLASS lines. About a third of the blocks go without them
            // and start at MODE.
            if (random() % 3) block = {pool[random() % 2], pool[4 + random() % 2], pool[8 + random() % 2]};
            // Entries 12 to 16 are the MODE lines, and 24 to 31 below are the key lines. Adding to
            // the pool before these moves the offsets.
            block.push_back(pool[12 + random() % 5]);
            block.insert(block.end(), {"DATA", "{"});
            for (size_t n = random() % 4; n > 0; --n) block.push_back(pool[24 + random() % 8]);
            block.push_back("}");
            // The replaced line may be a header, DATA or a brace, which yields blocks that never
            // open or never close.
            if (random() % 3 == 0) block[random() % block.size()] = pool[random() % pool.size()];
            file.insert(file.end(), block.begin(), block.end());
        }
        std::string text;
        for (const std::string &line : file) text += line + "\n";
        tavotest::write_adapter(image, "acme", "vga", text);
        // Read for each description, from an index, and from an index given
        // too little memory for the file (which then reads it each time).
        for (size_t budget : {size_t{0}, size_t{16} << 20, size_t{600}}) {
            // No call below takes the index as an argument, so its lifetime matters: it spans the
            // 32 descriptions of one budget and ends before the next round writes another file.
            std::optional<console::AdapterFileIndex> index;
            if (budget) index.emplace(budget);
            for (const char *klass : classes) {
                for (const char *mode : modes) {
                    for (int v = 0; v < 2; ++v) {
                        verbose = v;
                        const char *const ident[4] = {"acme", "vga", klass, mode};
                        // The path must be the one displayOneCard prints for acme and vga, because
                        // the File row is part of the compared text when v is 1.
                        const Described want = scan(file, "/usr/lib/pixdex/acme/vga.pxd", ident);
                        const Described got = described(ident);
                        ASSERT_EQ(got.out, want.out)
                            << text << klass << " " << mode << " verbose " << v << " budget " << budget;
                        ASSERT_EQ(got.result, want.result) << text;
                    }
                }
            }
        }
    }
    verbose = saved_verbose;
    platform::try_select_backend("");
}
