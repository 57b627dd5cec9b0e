// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/pnp_text.h"

#include "platform/linux/kernel_text.h"

namespace platform::pnp_text {
namespace {

// Turns the text of a device's options and resources files into typed records, a line at a time.
// parse_option picks a reader by the line's first word; the reader splits the rest, converts the
// numbers and looks the remaining words up in Word tables, whose values are OR-ed into a flag
// byte. A part that is not understood makes the reader give up its whole line with nullopt, so no
// half-read option comes out. parse_resources instead keeps such a line as a record of kind other.
// No state is kept between calls.
template <typename T>
struct Word {
    std::string_view text;
    T value;
};

// Compares whole words, case included, so "8-bit" does not match "8-bit&16-bit". A word whose
// value is 0 still counts as found, which lets the callers tell a known word that sets no bit from
// an unknown one.
template <typename T, size_t N>
std::optional<T> word_value(const Word<T> (&table)[N], std::string_view text) {
    for (const Word<T> &w : table)
        if (w.text == text) return w.value;
    return std::nullopt;
}

// "0x3f8-0x3ff"
std::optional<std::pair<uint64_t, uint64_t>> range(std::string_view s) {
    // Splits at the first dash: "0x3f8-0x3ff" gives 1016 and 1023. The order of the ends is not
    // checked here; parse_resources tests it itself.
    size_t dash = s.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::optional<uint64_t> first = number(s.substr(0, dash)), last = number(s.substr(dash + 1));
    if (!first || !last) return std::nullopt;
    return std::pair{*first, *last};
}

// "align 0x7": the number after the word.
std::optional<uint64_t> field(std::string_view s, std::string_view word) {
    s = trimmed(s);
    // The size test must come before the index, which would otherwise run past the view when the
    // word stands alone. The blank is required, so "alignment 0x7" is not taken for "align".
    if (s.substr(0, word.size()) != word || s.size() <= word.size() || s[word.size()] != ' ') return std::nullopt;
    return number(trimmed(s.substr(word.size() + 1)));
}

constexpr Word<uint8_t> irq_flag_words[] = {
    {"High-Edge", 0x01}, {"Low-Edge", 0x02}, {"High-Level", 0x04}, {"Low-Level", 0x08}, {"(optional)", 0x00},
};

// The type words share two bits, type-F being both of them, so they must be matched as words and
// not built up bit by bit.
constexpr Word<uint8_t> dma_flag_words[] = {
    {"8-bit", 0x00},      {"8-bit&16-bit", 0x01}, {"16-bit", 0x02}, {"master", 0x04}, {"byte-count", 0x08},
    {"word-count", 0x10}, {"compatible", 0x00},   {"type-A", 0x20}, {"type-B", 0x40}, {"type-F", 0x60},
};

constexpr Word<uint8_t> memory_flag_words[] = {
    {"writeable", 0x01},    {"cacheable", 0x02},         {"range-length", 0x04},
    {"shadowable", 0x20},   {"expansion ROM", 0x40},     {"8-bit", 0x00},
    {"16-bit", memory_16bit}, {"8-bit&16-bit", memory_8and16bit}, {"32-bit", memory_32bit},
};

// "port 0x3f8-0x3f8, align 0x7, size 0x8, 16-bit address decoding"
std::optional<OptionResource> parse_port(std::string_view line) {
    // Splitting at a comma with its blank keeps the decoding phrase, which has blanks of its own,
    // in one piece.
    std::vector<std::string_view> parts = split(line.substr(5), ", ");
    if (parts.size() != 4) return std::nullopt;
    auto bounds = range(trimmed(parts[0]));
    auto align = field(parts[1], "align"), size = field(parts[2], "size");
    std::string_view decoding = trimmed(parts[3]);
    if (!bounds || !align || !size) return std::nullopt;
    bool decode16 = decoding == "16-bit address decoding";
    if (!decode16 && decoding != "10-bit address decoding") return std::nullopt;
    return PortOption{bounds->first, bounds->second, *align, *size, decode16};
}

// "irq 3,4,5,2/9 High-Edge": 2 and 9 both print as 2/9. On the PC they are
// one line (a device's interrupt 2 arrives as 9), so a lone 2/9 is taken as
// 9, the number the system raises; a pair stands for both.
std::optional<OptionResource> parse_irq(std::string_view line) {
    // split gives at least one part even for empty text, so words[0] exists here and in parse_dma.
    std::vector<std::string_view> words = split(trimmed(line.substr(4)), " ");
    IrqOption irq{{}, 0};
    if (words[0] != "<none>") {
        size_t either = 0;
        for (std::string_view item : split(words[0], ",")) {
            if (item == "2/9") {
                ++either;
                continue;
            }
            std::optional<uint64_t> n = number(item);
            // number would accept hexadecimal too, but interrupts are printed in decimal, so a
            // "0x" item rejects the line.
            if (!n || item.substr(0, 2) == "0x") return std::nullopt;
            irq.irqs.push_back(*n);
        }
        // The 2/9 items are resolved after the loop because their meaning depends on how many
        // there were: "3,2/9" becomes 3, 9 and "3,2/9,2/9" becomes 3, 2, 9, wherever in the list
        // they stood.
        if (either == 1) irq.irqs.push_back(9);
        if (either >= 2) {
            irq.irqs.push_back(2);
            irq.irqs.push_back(9);
        }
        if (either > 2) return std::nullopt;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        std::optional<uint8_t> flag = word_value(irq_flag_words, words[i]);
        if (!flag) return std::nullopt;
        irq.flags |= *flag;
    }
    return irq;
}

// "dma 1,3 8-bit master byte-count compatible"
std::optional<OptionResource> parse_dma(std::string_view line) {
    std::vector<std::string_view> words = split(trimmed(line.substr(4)), " ");
    DmaOption dma{0, 0};
    if (words[0] != "<none>") {
        for (std::string_view item : split(words[0], ",")) {
            std::optional<uint64_t> n = number(item);
            // The mask has one bit a channel, so channels above 7 must be refused before the
            // shift. "1,3" gives 0x02 | 0x08 = 0x0A.
            if (!n || *n > 7 || item.substr(0, 2) == "0x") return std::nullopt;
            dma.mask |= static_cast<uint8_t>(1u << *n);
        }
    }
    for (size_t i = 1; i < words.size(); ++i) {
        std::optional<uint8_t> flag = word_value(dma_flag_words, words[i]);
        if (!flag) return std::nullopt;
        // "8-bit master byte-count compatible" gives 0x00 | 0x04 | 0x08 | 0x00 = 0x0C.
        dma.flags |= *flag;
    }
    return dma;
}

// "Memory 0xd0000-0xdffff, align 0x10000, size 0x10000, writeable, 8-bit"
std::optional<OptionResource> parse_memory(std::string_view line) {
    std::vector<std::string_view> parts = split(line.substr(7), ", ");
    // Range, alignment and size take the first three places, and at least one flag word must
    // follow. Their number varies, unlike the four fixed parts of a port line.
    if (parts.size() < 4) return std::nullopt;
    auto bounds = range(trimmed(parts[0]));
    auto align = field(parts[1], "align"), size = field(parts[2], "size");
    if (!bounds || !align || !size) return std::nullopt;
    uint8_t flags = 0;
    for (size_t i = 3; i < parts.size(); ++i) {
        std::optional<uint8_t> flag = word_value(memory_flag_words, trimmed(parts[i]));
        if (!flag) return std::nullopt;
        flags |= *flag;
    }
    return MemOption{bounds->first, bounds->second, *align, *size, flags};
}

}  // namespace

// The parts are views into s, and adjacent separators give empty parts. The separator must not be
// empty: it would be found at 0 each time and the loop would not end.
std::vector<std::string_view> split(std::string_view s, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        size_t at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + separator.size());
    }
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::string_view line : split(text, "\n"))
        if (!trimmed(line).empty()) lines.push_back(line);
    return lines;
}

// A number as the kernel prints it: "0x3f8" (or "0") for addresses, decimal
// for interrupts and channels.
std::optional<uint64_t> number(std::string_view s) {
    unsigned base = 10;
    // A bare "0x" is too short for the prefix test, stays decimal and fails at the "x". A leading
    // zero alone does not mean octal: "010" is 10.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        std::optional<unsigned> digit = hex_digit(c);
        // Letters are digits to hex_digit, so the comparison with the base is what refuses "1a" in
        // decimal.
        if (!digit || *digit >= base) return std::nullopt;
        // Tests before multiplying, since unsigned overflow would wrap silently: value * base +
        // digit fits exactly when value is at most this quotient.
        if (value > (UINT64_MAX - *digit) / base) return std::nullopt;
        value = value * base + *digit;
    }
    return value;
}

// The blank in each prefix is part of the match, and the readers cut off the same 4, 5 or 7
// characters without looking again. A new prefix needs a matching offset in its reader.
std::optional<OptionResource> parse_option(std::string_view line) {
    line = trimmed(line);
    if (line.substr(0, 5) == "port ") return parse_port(line);
    if (line.substr(0, 4) == "irq ") return parse_irq(line);
    if (line.substr(0, 4) == "dma ") return parse_dma(line);
    if (line.substr(0, 7) == "Memory ") return parse_memory(line);
    return std::nullopt;
}

// "Dependent: 01 - Priority preferred": the Start Dependent Function's
// priority byte. Linux says "invalid" for a byte it does not know; 3 keeps
// it unknown.
std::optional<uint8_t> dependent_priority(std::string_view line) {
    constexpr Word<uint8_t> priorities[] = {
        {"preferred", 0}, {"acceptable", 1}, {"functional", 2}, {"invalid", 3},
    };
    line = trimmed(line);
    if (line.substr(0, 11) != "Dependent: ") return std::nullopt;
    size_t at = line.find(" - Priority ");
    if (at == std::string_view::npos) return std::nullopt;
    // 12 is the length of " - Priority ". What follows must be one of the table's words to its
    // end, so an unlisted priority gives nullopt, just as a line of another sort does.
    return word_value(priorities, line.substr(at + 12));
}

// Lines that open a dependent set are no option to parse_option and drop out, so the result is one
// flat list without the sets' borders. Unreadable lines drop out in the same way.
std::vector<OptionResource> all_options(std::string_view options) {
    std::vector<OptionResource> all;
    for (std::string_view line : lines_of(options))
        if (std::optional<OptionResource> option = parse_option(line)) all.push_back(std::move(*option));
    return all;
}

CurrentSettings parse_resources(std::string_view text) {
    constexpr Word<Kind> kinds[] = {{"io", Kind::io}, {"mem", Kind::mem}, {"irq", Kind::irq}, {"dma", Kind::dma}};
    CurrentSettings settings;
    for (std::string_view raw : lines_of(text)) {
        std::string_view line = trimmed(raw);
        // State lines set the flag and make no record. With neither line present, active stays
        // nullopt; with several, the last one counts.
        if (line == "state = active") {
            settings.active = true;
            continue;
        }
        if (line == "state = disabled") {
            settings.active = false;
            continue;
        }
        Current r;
        // Set before the line is interpreted, so a record that stays Kind::other can still be
        // named by its text.
        r.text = line;
        size_t blank = line.find(' ');
        std::string_view kind = line.substr(0, blank);
        std::string_view value = blank == std::string_view::npos ? std::string_view() : trimmed(line.substr(blank + 1));
        std::optional<Kind> known = word_value(kinds, kind);
        // Must come before the numeric branches, where "disabled" would fail to parse and leave
        // the record as Kind::other. The start and end stay 0.
        if (known && value == "disabled") {
            r.kind = *known;
            r.disabled = true;
        } else if (known == Kind::io || known == Kind::mem) {
            // A bridge's window is a range it passes on; it is kept as a range.
            if (value.size() > 7 && value.substr(value.size() - 7) == " window") value.remove_suffix(7);
            auto bounds = range(value);
            // A reversed range leaves the kind as other, so records of kind io or mem that are not
            // disabled have start <= end.
            if (bounds && bounds->first <= bounds->second) {
                r.kind = *known;
                r.start = bounds->first;
                r.end = bounds->second;
            }
        } else if (known == Kind::irq || known == Kind::dma) {
            std::optional<uint64_t> n = number(value);
            if (n && value.substr(0, 2) != "0x") {
                r.kind = *known;
                r.start = r.end = *n;
            }
        }
        settings.resources.push_back(r);
    }
    return settings;
}

std::optional<int32_t> device_number(std::string_view name) {
    size_t colon = name.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // The part after the colon has no prefix of its own, so "0x" is put before it to make number
    // read hexadecimal: "00:1a" gives 26. An empty part leaves a bare "0x", which is refused.
    std::optional<uint64_t> n = number("0x" + std::string(name.substr(colon + 1)));
    // The limit is the largest int32_t, which keeps the cast below from changing the value.
    if (!n || *n > 0x7FFFFFFF) return std::nullopt;
    return static_cast<int32_t>(*n);
}

}  // namespace platform::pnp_text
