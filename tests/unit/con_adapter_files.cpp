// SPDX-License-Identifier: GPL-2.0-or-later
// Describing assignments from one reading of an adapter description file
// for all of them gives what a scan of the whole file for each alone gives:
// the scan is written out here line by line, and both run over many
// generated files, for assignments expected or not, in any order.
#include <gtest/gtest.h>

#include <algorithm>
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

struct Described {
    std::string out;
    int result;
};

// The scan: a state per line, header keys in order, DATA, the braces, and
// the data keys under the key line rule.
Described scan(const std::vector<std::string> &file, const std::string &path, const char *const ident[4]) {
    static const char *const headers[4] = {"VENDOR", "MODEL", "CLASS", "MODE"};
    static const char *const labels[4] = {"Vendor", "Model", "Class", "Mode"};
    struct Key {
        const char *key, *label;
        bool plain;
    };
    static const Key keys[] = {{"XDRIVER", "X Driver", false}, {"VISUAL", "Visual", true},
                               {"DEPTH", "Depth", true},       {"PIXWIDTH", "Width", true},
                               {"PIXHEIGHT", "Height", true},  {"FREQUENCY", "Frequency", true}};
    std::string stored[4];
    std::string out;
    int state = 0;
    bool printed = false;
    auto row = [&out](const std::string &label, std::string_view value) {
        out += "\t    " + label + ":" + std::string(10 - label.size(), ' ') + std::string(value) + "\n";
    };
    for (std::string line : file) {
        int header = -1;
        for (int i = 0; i < 4 && header < 0; ++i) {
            size_t n = strlen(headers[i]);
            if (console::starts_nocase(line.c_str(), headers[i]) && console::is_white(line[n])) header = i;
        }
        if (header >= 0) {
            state = std::min(state, header);
            if (state < header) continue;
            size_t word = line.find_first_not_of(" \t", strlen(headers[header]));
            size_t word_end = line.find_first_of(" \t", word);
            if (word_end == std::string::npos) continue;
            if (!console::equal_nocase(line.substr(word, word_end - word), ident[header])) continue;
            state = header + 1;
            std::string text = line.substr(line.find_first_not_of(" \t", word_end));
            if (text[0] == '"') text = text.substr(1, text.find('"', 1) == std::string::npos ? std::string::npos
                                                                                              : text.find('"', 1) - 1);
            stored[header] = text.substr(0, 127);
            continue;
        }
        if (console::equal_nocase(line, "DATA") && state >= 4) {
            state = 5;
        } else if (state == 5) {
            if (line[0] == '{') state = 6;
        } else if (state == 6) {
            if (line[0] == '}') {
                state = 0;
                continue;
            }
            for (const Key &k : keys) {
                std::string_view value;
                if (!console::key_line_applies(line.data(), k.key, &value)) continue;
                if (verbose || k.plain) {
                    if (!printed) {
                        if (verbose) out += "\t    File:      " + path + "\n";
                        for (int i = 0; i < 4; ++i) row(labels[i], stored[i]);
                        printed = true;
                    }
                    row(k.label, value);
                }
                break;
            }
        }
    }
    return {out, printed ? 0 : 2};
}

Described described(const char *const ident[4]) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    int result = console::displayOneCard(out, ident[0], ident[1], ident[2], ident[3]);
    fclose(out);
    Described d{std::string(text, size), result};
    free(text);
    return d;
}

// Header lines of the identifiers of some vendors and models, and lines of
// every other kind the scan tells apart.
struct Pool {
    std::vector<std::string> vendors, models, classes, modes, data, others;
};

Pool pool_of(const std::vector<std::string> &vendor_words, const std::vector<std::string> &model_words) {
    Pool p;
    for (const std::string &w : vendor_words)
        p.vendors.insert(p.vendors.end(), {"VENDOR " + w + " \"Vendor " + w + "\"", "vendor " + w + " " + w, "VENDOR " + w});
    for (const std::string &w : model_words)
        p.models.insert(p.models.end(), {"MODEL " + w + " \"Model " + w + "\"", "Model " + w + " x", "MODEL " + w});
    p.classes = {"CLASS c1 \"Colour\"", "class C1 colour", "CLASS c2 Mono", "CLASS c1"};
    p.modes = {"MODE lo \"640x480\"", "mode LO low", "MODE hi \"1024x768\"", "MODE hi", "MODE mid \"800x600"};
    p.data = {"XDRIVER = \"vga\";", "VISUAL = PseudoColor", "DEPTH=8 ;",          "DEPTH = \"\"",
              "PIXWIDTH\t= 640",    "PIXHEIGHT = 480; tail", "FREQUENCY = \"60\"", "DEPTHS = 9"};
    p.others = {"DATA", "data", "DATA more", "{", "}", "{ DEPTH = 1", "}DEPTH = 2", "XDRIVER vga", "something else"};
    return p;
}

// Whole mode blocks, some with a line changed or put in, among lines of any
// kind. Header lines are more often the first of their pool, which match
// some assignment, so that blocks match more than once in a file.
std::vector<std::string> random_file(const Pool &p, std::mt19937 &random) {
    auto pick = [&random](const std::vector<std::string> &from) { return from[random() % from.size()]; };
    auto often_first = [&random](const std::vector<std::string> &from) {
        return from[random() % 2 ? 0 : random() % from.size()];
    };
    const std::vector<const std::vector<std::string> *> kinds = {&p.vendors, &p.models, &p.classes,
                                                                 &p.modes,   &p.data,   &p.others};
    auto any = [&] { return pick(*kinds[random() % kinds.size()]); };
    std::vector<std::string> file;
    for (size_t k = 1 + random() % 20; k > 0; --k) {
        if (random() % 3 == 0) {
            file.push_back(any());
            continue;
        }
        // The header lines from VENDOR, MODEL, CLASS or MODE on.
        const std::vector<std::string> headers = {often_first(p.vendors), often_first(p.models),
                                                  often_first(p.classes), often_first(p.modes)};
        std::vector<std::string> block(headers.begin() + static_cast<long>(random() % 4), headers.end());
        block.insert(block.end(), {"DATA", "{"});
        for (size_t n = random() % 4; n > 0; --n) block.push_back(random() % 4 ? pick(p.data) : any());
        block.push_back("}");
        if (random() % 4 == 0) block[random() % block.size()] = any();
        if (random() % 3 == 0) block.insert(block.begin() + static_cast<long>(random() % block.size()), any());
        file.insert(file.end(), block.begin(), block.end());
    }
    return file;
}

struct Assignment {
    std::string vendor, model, klass, mode;
};

// An adapter file and the assignments that name it.
struct Layout {
    std::string vendor_dir, model_file;  // where the file lies below the database
    std::vector<std::string> vendor_words, model_words;
    std::vector<std::pair<std::string, std::string>> names;  // (vendor, model) of its path
};

}  // namespace

TEST(ConsoleAdapterFiles, SameAnswersAsAScanForEachAssignment) {
    const Layout layouts[] = {
        {"acme", "vga", {"acme", "ACME", "other"}, {"vga", "VGA", "svga"}, {{"acme", "vga"}}},
        // Two vendors and models that name one file: the assignments part at
        // the vendor's identifier already.
        {"a/b", "c", {"a", "A/b", "a/b", "other"}, {"b/c", "c", "C", "svga"}, {{"a", "b/c"}, {"a/b", "c"}}},
    };
    const char *const classes[] = {"c1", "C1", "c2", "c3"};
    const char *const modes[] = {"lo", "hi", "mid", "none"};
    std::mt19937 random(20240607);

    tavotest::MachineImage image;
    tavotest::stamp_console(image);
    ASSERT_EQ(platform::try_select_backend(image.path().c_str()), "");
    const int saved_verbose = verbose;
    for (const Layout &layout : layouts) {
        const Pool pool = pool_of(layout.vendor_words, layout.model_words);
        const std::string path = "/usr/lib/pixdex/" + layout.vendor_dir + "/" + layout.model_file + ".pxd";
        std::vector<Assignment> all;
        for (const auto &[vendor, model] : layout.names)
            for (const char *klass : classes)
                for (const char *mode : modes) all.push_back({vendor, model, klass, mode});
        for (int round = 0; round < 150; ++round) {
            const std::vector<std::string> file = random_file(pool, random);
            std::string text;
            for (const std::string &line : file) text += line + "\n";
            tavotest::write_adapter(image, layout.vendor_dir, layout.model_file, text);
            for (int v = 0; v < 2; ++v) {
                verbose = v;
                // Some assignments expected, in any order; then all described,
                // some twice, the last one also with verbose the other way.
                std::vector<Assignment> asked = all;
                std::shuffle(asked.begin(), asked.end(), random);
                const size_t expected = random() % (asked.size() + 1);
                asked.push_back(asked[random() % asked.size()]);
                std::optional<console::AdapterFiles> files;
                if (round % 4) files.emplace();
                for (size_t i = 0; files && i < expected; ++i)
                    files->expect(asked[i].vendor.c_str(), asked[i].model.c_str(), asked[i].klass.c_str(),
                                  asked[i].mode.c_str());
                std::shuffle(asked.begin(), asked.end(), random);
                for (size_t i = 0; i <= asked.size(); ++i) {
                    const Assignment &a = asked[i < asked.size() ? i : 0];
                    if (i == asked.size()) verbose = !v;
                    const char *const ident[4] = {a.vendor.c_str(), a.model.c_str(), a.klass.c_str(), a.mode.c_str()};
                    const Described want = scan(file, path, ident);
                    const Described got = described(ident);
                    ASSERT_EQ(got.out, want.out) << text << a.vendor << " " << a.model << " " << a.klass << " "
                                                 << a.mode << " verbose " << verbose << " expected " << expected;
                    ASSERT_EQ(got.result, want.result) << text;
                }
            }
        }
    }
    verbose = saved_verbose;
    platform::try_select_backend("");
}
