// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/console_sound.h"

#include <cstdio>

#include "platform/linux/console.h"
#include "platform/linux/kernel_text.h"

namespace platform {
namespace {

// Status lines are read into 256-byte buffers: an item keeps to fewer.
constexpr size_t item_limit = 200;

// A card's or device's number at the start of s, which moves past it.
std::optional<unsigned> take_number(std::string_view &s) {
    std::optional<uint64_t> number = take_decimal(s, 999'999'999);
    if (!number) return std::nullopt;
    return static_cast<unsigned>(*number);
}

bool take(std::string_view &s, std::string_view prefix) {
    // A shorter s compares unequal, since substr clamps to what is left, so remove_prefix cannot
    // run past the end. On a mismatch s stays as it was, which lets parse_alsa_pcm try one prefix
    // after another.
    if (s.substr(0, prefix.size()) != prefix) return false;
    s.remove_prefix(prefix.size());
    return true;
}

// "%2i [%-15s]: %s - %s": nullopt when the line is no card's first line.
std::optional<AlsaCard> card_line(std::string_view line) {
    // The number is padded to two columns, so the leading blank goes first. The line " 0 [Intel
    // ]: HDA-Intel - HDA Intel" gives number 0, id "Intel", driver "HDA-Intel" and short name "HDA
    // Intel".
    line = trimmed(line);
    AlsaCard card;
    std::optional<unsigned> number = take_number(line);
    if (!number || !take(line, " [")) return std::nullopt;
    size_t close = line.find("]: ");
    if (close == std::string_view::npos) return std::nullopt;
    card.number = *number;
    card.id = std::string(trimmed(line.substr(0, close)));
    line.remove_prefix(close + 3);
    // The blanks around the dash keep the hyphen of "HDA-Intel" from splitting it. Without a dash,
    // substr takes the whole rest as the driver and short_name stays empty.
    size_t dash = line.find(" - ");
    card.driver = std::string(trimmed(line.substr(0, dash)));
    if (dash != std::string_view::npos) card.short_name = std::string(trimmed(line.substr(dash + 3)));
    return card;
}

}  // namespace

bool lists_audio_devices(std::string_view oss_status) {
    // The line feeds at both ends make the heading a whole line, so "Audio devices: NOT ENABLED IN
    // CONFIG" does not match.
    constexpr std::string_view heading = "\nAudio devices:\n";
    size_t at = oss_status.find(heading);
    if (at == std::string_view::npos) return false;
    std::string_view next = oss_status.substr(at + heading.size());
    // A blank line or the end of the text right under the heading means that no device is listed.
    return !trimmed(next.substr(0, next.find('\n'))).empty();
}

std::vector<AlsaCard> parse_alsa_cards(std::string_view text) {
    std::vector<AlsaCard> cards;
    // Set only after a push, so cards.back() has an element below. The first non-blank line after
    // a card's is its long name, unless it starts another card; other lines are dropped.
    bool long_name_due = false;
    while (!text.empty()) {
        std::string_view line = take_line(text);
        if (std::optional<AlsaCard> card = card_line(line)) {
            cards.push_back(std::move(*card));
            long_name_due = true;
        } else if (long_name_due && !trimmed(line).empty()) {
            cards.back().long_name = std::string(trimmed(line));
            long_name_due = false;
        }
    }
    return cards;
}

std::vector<AlsaPcm> parse_alsa_pcm(std::string_view text) {
    std::vector<AlsaPcm> pcms;
    while (!text.empty()) {
        std::string_view line = take_line(text);
        AlsaPcm pcm;
        std::optional<unsigned> card = take_number(line);
        if (!card || !take(line, "-")) continue;
        std::optional<unsigned> device = take_number(line);
        if (!device || !take(line, ": ")) continue;
        pcm.card = *card;
        pcm.device = *device;
        std::vector<std::string_view> fields;
        // "Generic Analog : Generic Analog : playback 1 : capture 1" splits into id, name and two
        // streams. The loop below pops streams from the back until a field is neither, and stops
        // at one field, so that fields[0] exists.
        for (size_t at; (at = line.find(" : ")) != std::string_view::npos; line.remove_prefix(at + 3))
            fields.push_back(line.substr(0, at));
        fields.push_back(line);
        // The streams end the line; a name may itself hold " : ".
        while (fields.size() > 1) {
            std::string_view last = trimmed(fields.back());
            if (take(last, "playback "))
                pcm.playback = true;
            else if (take(last, "capture "))
                pcm.capture = true;
            else
                break;
            fields.pop_back();
        }
        pcm.id = std::string(trimmed(fields[0]));
        // The fields between id and streams are joined again with their separator: "A" and "B"
        // make the name "A : B".
        for (size_t i = 1; i < fields.size(); ++i) {
            if (i > 1) pcm.name += " : ";
            pcm.name += fields[i];
        }
        pcm.name = std::string(trimmed(pcm.name));
        pcms.push_back(std::move(pcm));
    }
    return pcms;
}

std::string alsa_status_text(std::string_view version_text, const std::vector<AlsaCard> &cards,
                             const std::vector<AlsaPcm> &pcms) {
    // "Advanced Linux Sound Architecture Driver Version k6.1.0-59-amd64."
    std::string_view first = trimmed(version_text.substr(0, version_text.find('\n')));
    std::string_view what, version = first;
    // " Version " is nine characters long, hence the + 9. The example splits into "Advanced Linux
    // Sound Architecture Driver" and "k6.1.0-59-amd64.", which loses its full stop below. A line
    // without the word is taken whole as the version.
    if (size_t at = first.find(" Version "); at != std::string_view::npos) {
        what = trimmed(first.substr(0, at));
        version = trimmed(first.substr(at + 9));
    }
    if (!version.empty() && version.back() == '.') version.remove_suffix(1);
    std::string text = "ALSA";
    if (!version.empty()) text += ": " + console_quoted(version, 60);
    if (!what.empty()) text += " (" + console_quoted(what, 80) + ")";
    text += "\n\nCard config:\n";
    for (const AlsaCard &card : cards) {
        const std::string &name = card.long_name.empty() ? card.short_name : card.long_name;
        text += std::to_string(card.number) + ": " + console_quoted(name.empty() ? card.id : name, item_limit) + "\n";
    }
    text += "\nAudio devices:\n";
    for (const AlsaPcm &pcm : pcms) {
        // Two numbers of at most ten digits, three characters of punctuation and the final zero
        // need 24 bytes.
        char number[32];
        snprintf(number, sizeof number, "%u-%u: ", pcm.card, pcm.device);
        text += number + console_quoted(pcm.name.empty() ? pcm.id : pcm.name, item_limit);
        if (pcm.playback || pcm.capture)
            text += pcm.playback && pcm.capture ? " (playback, capture)" : pcm.playback ? " (playback)" : " (capture)";
        text += "\n";
    }
    return text;
}

ConsoleFiles sound_console_files(const LinuxRoots &roots, std::vector<std::string> &notes) {
    const std::string asound = roots.proc + "/asound/";
    std::optional<std::string> cards_text = read_console_fact(asound + "cards", notes);
    if (!cards_text) return {};
    std::vector<AlsaCard> cards = parse_alsa_cards(*cards_text);
    if (cards.empty()) return {};
    // The kernel's OSS emulation writes the status text itself, but lists
    // the PCM devices only while its PCM part is loaded.
    std::optional<std::string> oss = read_console_fact(asound + "oss/sndstat", notes);
    if (oss && lists_audio_devices(*oss)) return {{"/dev/sndstat", *oss}};
    // A missing version or PCM list only leaves its part of the text empty; the cards are known by
    // now and are still listed.
    std::string version = read_console_fact(asound + "version", notes).value_or("");
    std::vector<AlsaPcm> pcms = parse_alsa_pcm(read_console_fact(asound + "pcm", notes).value_or(""));
    return {{"/dev/sndstat", alsa_status_text(version, cards, pcms)}};
}

}  // namespace platform
