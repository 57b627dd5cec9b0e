// SPDX-License-Identifier: GPL-2.0-or-later
// The sound driver's status text of a Linux machine, from what ALSA lists
// in /proc/asound: its version, the cards and their PCM devices. Where the
// kernel's OSS emulation is loaded with its PCM part, its own status text
// in this syntax (/proc/asound/oss/sndstat) stands instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A card of /proc/asound/cards: " 0 [Intel          ]: HDA-Intel - HDA Intel"
// and the long name on the line below it.
struct AlsaCard {
    unsigned number = 0;
    std::string id, driver, short_name, long_name;
};
std::vector<AlsaCard> parse_alsa_cards(std::string_view text);

// A PCM device of /proc/asound/pcm:
// "00-00: Generic Analog : Generic Analog : playback 1 : capture 1".
struct AlsaPcm {
    unsigned card = 0, device = 0;
    std::string id, name;
    bool playback = false, capture = false;
};
std::vector<AlsaPcm> parse_alsa_pcm(std::string_view text);

// Whether the OSS emulation's status text lists audio devices: without its
// PCM part it says "Audio devices: NOT ENABLED IN CONFIG" whatever the cards hold.
bool lists_audio_devices(std::string_view oss_status);

// The status text: the driver line (ALSA's version from the text of
// /proc/asound/version), the cards with their resources, the PCM devices.
std::string alsa_status_text(std::string_view version_text, const std::vector<AlsaCard> &cards,
                             const std::vector<AlsaPcm> &pcms);

}  // namespace platform
