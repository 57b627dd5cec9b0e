// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/console_display.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <drm.h>
#include <drm_mode.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/console.h"
#include "platform/linux/edid.h"
#include "platform/linux/kernel_text.h"
#include "platform/linux/pci_ids.h"

namespace platform {
namespace {

constexpr char pixdex[] = "/usr/lib/pixdex";

// The mask keeps the result at four digits whatever is passed in, so file names and identifiers
// made from it have a fixed length.
std::string hex4(unsigned value, bool upper = false) {
    char text[16];
    snprintf(text, sizeof text, upper ? "%04X" : "%04x", value & 0xFFFF);
    return text;
}

// ---- Adapters and their modes

// One MODE block of an adapter file, with the header lines before it.
struct ModeBlock {
    // Together these two identify a block within its file; mode_identifier keeps the pair unique
    // and compares the text to tell a repeated mode from a different one.
    std::string klass, mode;  // identifiers
    std::string text;         // the block's lines from CLASS on
};

struct AdapterFile {
    std::vector<std::string> cards;  // the cards it describes, for its opening comment
    // Empty until the first mode of the adapter is met. It is written again before each block, not
    // once at the top of the file.
    std::string header;  // the VENDOR and MODEL lines
    std::vector<ModeBlock> blocks;
};

std::string mode_description(const DisplayMode &m) {
    std::string text = std::to_string(m.width) + "x" + std::to_string(m.height);
    if (m.interlaced) text += " interlaced";
    if (m.refresh_hz) text += " at " + std::to_string(*m.refresh_hz) + " Hz";
    return text;
}

std::string block_text(const DisplayCard &card, const std::string &klass, const std::string &mode_id,
                       const DisplayMode &m) {
    // The description is known only when the card's device node answered; otherwise the driver's
    // name stands in for it.
    const std::string &about = card.driver_description.empty() ? card.driver : card.driver_description;
    std::string text = "CLASS " + klass + " \"" + console_quoted(about) + "\"\n";
    text += "MODE " + mode_id + " \"" + mode_description(m) + "\"\n";
    text += "DATA\n{\n";
    text += "    XDRIVER = \"" + console_quoted(card.driver, 60) + "\";\n";
    // With the colour depth unknown, both VISUAL and DEPTH are left out. The text must depend on
    // nothing but the arguments, since mode_identifier takes equal text to mean the same mode.
    if (card.bits_per_pixel) {
        // Eight bits or fewer index a palette; more hold the colour itself.
        text += std::string("    VISUAL = \"") + (*card.bits_per_pixel <= 8 ? "PseudoColor" : "TrueColor") + "\";\n";
        text += "    DEPTH = " + std::to_string(*card.bits_per_pixel) + ";\n";
    }
    text += "    PIXWIDTH = " + std::to_string(m.width) + ";\n";
    text += "    PIXHEIGHT = " + std::to_string(m.height) + ";\n";
    if (m.refresh_hz) text += "    FREQUENCY = " + std::to_string(*m.refresh_hz) + ";\n";
    text += "}\n";
    return text;
}

// The mode's identifier in its adapter file: its size, or, where the file
// already holds another mode of that size, the size with its refresh rate
// or a number.
std::string mode_identifier(AdapterFile &file, const std::string &klass, const DisplayCard &card,
                            const DisplayMode &m) {
    // An interlaced mode gets its own base, so 1920x1080i never competes with 1920x1080 for an
    // identifier.
    const std::string base = std::to_string(m.width) + "x" + std::to_string(m.height) + (m.interlaced ? "i" : "");
    std::vector<std::string> candidates = {base};
    if (m.refresh_hz) candidates.push_back(base + "@" + std::to_string(*m.refresh_hz));
    // Say 1920x1080 at 60 Hz is stored. The same size at 75 Hz finds the base taken by other text
    // and becomes 1920x1080@75. If that is taken too, by a block of another depth for instance,
    // 1920x1080-2 is tried, then -3. The loop ends because the file holds a finite number of
    // blocks.
    for (size_t n = 2;; ++n) {
        for (const std::string &id : candidates) {
            // The text contains the identifier, so it has to be built anew for each candidate
            // before it can be compared.
            const std::string text = block_text(card, klass, id, m);
            auto same = std::find_if(file.blocks.begin(), file.blocks.end(),
                                     [&](const ModeBlock &b) { return b.klass == klass && b.mode == id; });
            if (same == file.blocks.end()) {
                file.blocks.push_back({klass, id, text});
                return id;
            }
            // Two outputs that run the same mode share one block, and both of their pixcards lines
            // name it.
            if (same->text == text) return id;
        }
        candidates = {base + "-" + std::to_string(n)};
    }
}

std::string name_or(const std::map<uint16_t, std::string> &names, uint16_t key, const std::string &fallback) {
    auto it = names.find(key);
    return it == names.end() ? fallback : it->second;
}

std::string adapter_header(const DisplayCard &card, const DisplayNames &names) {
    std::string vendor = card.vendor, model = card.model;
    // Names are looked up only when the card has both PCI numbers. The words outside the quotes
    // stay the bare codes, because the pixcards lines and the file's path are made from the same
    // codes.
    if (card.pci_vendor && card.pci_device) {
        vendor = name_or(names.pci_vendors, *card.pci_vendor, "Vendor " + card.vendor);
        // The key holds the vendor in the upper 16 bits and the device in the lower: 0x8086 and
        // 0x5916 give 0x80865916. display_console_files fills the map with the same formula, so
        // the two must change together.
        auto device = names.pci_devices.find(uint32_t{*card.pci_vendor} << 16 | *card.pci_device);
        model = device == names.pci_devices.end() ? "Device " + card.model : device->second;
    }
    return "VENDOR " + console_word(card.vendor) + " \"" + console_quoted(vendor) + "\"\n" + "MODEL " +
           console_word(card.model) + " \"" + console_quoted(model) + "\"\n";
}

// ---- Monitors

std::string monitor_model(const Edid &edid) {
    // The serial text is preferred to the serial number, and a number of 0 counts as none given.
    std::string model = hex4(edid.product, true);
    if (!edid.serial_text.empty())
        model += ", serial " + edid.serial_text;
    else if (edid.serial)
        model += ", serial " + std::to_string(edid.serial);
    return model;
}

std::string monitor_text(const DisplayOutput &output, const Edid &edid, const DisplayNames &names) {
    std::string text = "# " + output.name + ": EDID " + std::to_string(edid.version) + "." + std::to_string(edid.revision);
    // With a bad checksum the maker and model are still written below, but the date, the
    // extensions, the name, the size and the signal type are all left out.
    if (!edid.checksum_ok) {
        text += ", its base block not whole or not adding up: its header only\n";
    } else {
        // A week of 0xFF is EDID's mark that the year is a model year and not a year of
        // manufacture, so it must be tested before the week is printed as a number.
        if (edid.week == 0xFF)
            text += ", model year " + std::to_string(edid.year);
        else if (edid.year && edid.week)
            text += ", made in week " + std::to_string(edid.week) + " of " + std::to_string(edid.year);
        else if (edid.year)
            text += ", made in " + std::to_string(edid.year);
        // A comment stays one line of the report's reading: a few extensions
        // are named, the rest counted.
        constexpr size_t named_extensions = 3;
        for (size_t i = 0; i < edid.extensions.size() && i < named_extensions; ++i) {
            const EdidExtension &e = edid.extensions[i];
            // An extension without a known name is shown by its tag. The string behind c_str()
            // lives only to the end of the statement that uses it, so the pointer must not be
            // moved into a variable of its own.
            const char *what = edid_extension_name(e.tag);
            text += std::string(", extension ") + (what ? what : ("tag " + hex4(e.tag)).c_str()) + " revision " +
                    std::to_string(e.revision);
        }
        if (edid.extensions.size() > named_extensions)
            text += " and " + std::to_string(edid.extensions.size() - named_extensions) + " more";
        text += "\n";
        if (edid.preferred) {
            text += "# preferred timing " + std::to_string(edid.preferred->hactive) + "x" +
                    std::to_string(edid.preferred->vactive);
            if (std::optional<unsigned> hz = refresh_hz(*edid.preferred)) text += " at " + std::to_string(*hz) + " Hz";
            text += "\n";
        }
        // A monitor that gives no name may still carry a free text, which then serves as its
        // description; with neither, the line is left out.
        const std::string &name = edid.name.empty() ? edid.text : edid.name;
        if (!name.empty()) text += "DESCRIPTION = \"" + console_quoted(name) + "\"\n";
    }
    if (!edid.vendor.empty()) {
        // Without an entry in the vendor list the three-letter code itself is shown.
        auto maker = names.pnp_vendors.find(edid.vendor);
        text += "MON_VENDOR = \"" + console_quoted(maker == names.pnp_vendors.end() ? edid.vendor : maker->second) + "\"\n";
    }
    text += "MON_MODEL = \"" + console_quoted(monitor_model(edid)) + "\"\n";
    if (edid.checksum_ok) {
        if (std::optional<MonitorSize> size = monitor_size(edid)) {
            text += "WIDTH = \"" + std::to_string(size->width_mm) + " mm\"\n";
            text += "HEIGHT = \"" + std::to_string(size->height_mm) + " mm\"\n";
        }
        text += std::string("Type = ") + (edid.digital ? "digital" : "analog") + "\n";
    }
    return text;
}

// "card0-HDMI-A-1" as the first two fields of a monitor line: "card0.HDMI-A-1".
std::string output_fields(const std::string &name) {
    // Only the first dash divides card from port, since port names such as HDMI-A-1 hold dashes
    // themselves. console_word turns '.' and ':' into '_', which keeps those two free as
    // separators of the line. A name without a dash gets "-" as its port.
    size_t dash = name.find('-');
    if (dash == std::string::npos) return console_word(name) + ".-";
    return console_word(name.substr(0, dash)) + "." + console_word(name.substr(dash + 1));
}

}  // namespace

// Monitor files are stored as soon as they are met, but adapter files are gathered first and
// written after the loop, because several cards of one model add their modes to the same file. The
// lines of the two index files grow alongside and use the identifiers that were really given out.
std::map<std::string, std::string> display_files(const std::vector<DisplayCard> &cards, const DisplayNames &names,
                                                 std::vector<std::string> &notes) {
    std::map<std::string, std::string> files;
    std::string pixcards, pixscreens;
    std::map<std::string, AdapterFile> adapters;  // by path
    for (const DisplayCard &card : cards) {
        const std::string vendor = console_word(card.vendor), model = console_word(card.model);
        const std::string klass = console_word(card.driver);
        for (const DisplayOutput &output : card.outputs) {
            if (!output.connected) continue;
            if (output.mode) {
                AdapterFile &file = adapters[std::string(pixdex) + "/" + vendor + "/" + model + ".pxd"];
                if (file.header.empty()) file.header = adapter_header(card, names);
                // Several outputs of a card reach this point, and the card is to be listed once.
                if (std::find(file.cards.begin(), file.cards.end(), card.name) == file.cards.end())
                    file.cards.push_back(card.name);
                // This call both stores the block and returns the identifier, which may differ
                // from the plain size, so the pixcards line must use what it returns.
                const std::string mode = mode_identifier(file, klass, card, *output.mode);
                pixcards += console_word(output.name) + ":" + vendor + "." + model + "." + klass + "." + mode + "\n";
            }
            // The monitor is handled apart from the mode: an output with no mode set still gets
            // its monitor file, and one without EDID still keeps its pixcards line.
            if (output.edid.empty()) continue;
            std::vector<std::string> edid_notes;
            std::optional<Edid> edid = decode_edid(output.edid, edid_notes);
            for (const std::string &n : edid_notes) notes.push_back(output.name + ": " + n);
            if (!edid) continue;
            // A vendor code that does not decode to letters is replaced by its four hexadecimal
            // digits, so the path always has a directory for the maker.
            const std::string maker = edid->vendor.empty() ? hex4(edid->vendor_code, true) : edid->vendor;
            const std::string text = monitor_text(output, *edid, names);
            // Two monitors of one make and product may differ (their serial
            // numbers, say): each keeps a file of its own.
            std::string product = hex4(edid->product, true);
            // try_emplace leaves an existing file alone. A second monitor with product 0A1B but
            // different text moves on to 0A1B-2, then 0A1B-3, until a path is free or holds the
            // same text. The text opens with the output's name, so even equal monitors on two
            // outputs get separate files.
            for (size_t n = 2;; ++n) {
                const std::string path = std::string(pixdex) + "/scrdex/" + maker + "/" + product + ".mon";
                auto [it, added] = files.try_emplace(path, text);
                if (added || it->second == text) break;
                product = hex4(edid->product, true) + "-" + std::to_string(n);
            }
            // Written after the loop, when product holds the name under which the file was stored.
            pixscreens += output_fields(output.name) + ":" + maker + "." + product + "\n";
        }
    }
    for (const auto &[path, file] : adapters) {
        std::string text = "#";
        // At most eight cards are named and the rest counted, which bounds the length of the
        // comment line.
        for (size_t i = 0; i < file.cards.size() && i < 8; ++i) text += " " + file.cards[i];
        if (file.cards.size() > 8) text += " and " + std::to_string(file.cards.size() - 8) + " more";
        text += ": the adapter and the modes set on its outputs\n";
        for (const ModeBlock &block : file.blocks) text += "\n" + file.header + block.text;
        files[path] = text;
    }
    // An index file is produced only when it has at least one line, so a machine without modes or
    // monitors gets no file that is empty but for its comment.
    if (!pixcards.empty())
        files[std::string(pixdex) + "/pixcards"] = "# The display outputs with a mode set (/sys/class/drm)\n" + pixcards;
    if (!pixscreens.empty())
        files[std::string(pixdex) + "/pixscreens"] = "# The monitors of the connected outputs, by their EDID\n" + pixscreens;
    return files;
}

std::map<std::string, std::string> parse_pnp_ids(std::string_view text, const std::vector<std::string> &wanted) {
    std::map<std::string, std::string> names;
    while (!text.empty()) {
        std::string_view line = take_line(text);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A usable line has three characters, a tab and at least one character of name, hence the
        // minimum of 5. Anything else is passed over.
        if (line.size() < 5 || line[3] != '\t') continue;
        std::string id(line.substr(0, 3));
        // Only the wanted codes are stored, and the first entry for a code wins over later ones.
        if (std::find(wanted.begin(), wanted.end(), id) != wanted.end() && !names.count(id))
            names[id] = std::string(line.substr(4));
    }
    return names;
}

// ---- What Linux has configured

namespace {

// Owns one file descriptor and closes it on each way out of a function. Copying is ruled out
// because two owners would close the same number twice, the second time perhaps a file opened
// since.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        // A failed open leaves -1 here, and there is then nothing to close.
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int drm_request(int fd, unsigned long request, void *argument) {
    int result;
    // A request broken off by a signal, or told to try again, is repeated with the same argument;
    // any other failure returns -1 with errno left for the caller.
    do result = ::ioctl(fd, request, argument);
    while (result == -1 && (errno == EINTR || errno == EAGAIN));
    return result;
}

// The kernel's names of connector types, as sysfs names the outputs.
constexpr const char *connector_types[] = {
    "Unknown", "VGA",  "DVI-I", "DVI-D",   "DVI-A", "Composite", "SVIDEO",    "LVDS", "Component", "DIN", "DP",
    "HDMI-A",  "HDMI-B", "TV",  "eDP",     "Virtual", "DSI",     "DPI",       "Writeback", "SPI", "USB",
};

struct DrmConnector {
    std::string name;  // "Virtual-1"
    // Empty when the connector has no encoder, no CRTC or no valid mode. The connector is then
    // still known, which read_card treats differently from one that is missing.
    std::optional<DisplayMode> mode;
};

struct DrmState {
    std::string driver, description;
    std::vector<DrmConnector> connectors;
};

// The kernel reports the full length of its text, which can exceed the buffer, and adds no
// terminating null. A reported 70 with room for 64 therefore copies 64 characters.
std::string copied_field(const char *text, size_t given, size_t room) { return std::string(text, std::min(given, room)); }

DisplayMode mode_of(const drm_mode_modeinfo &info) {
    DisplayMode m;
    m.width = info.hdisplay;
    m.height = info.vdisplay;
    m.interlaced = (info.flags & DRM_MODE_FLAG_INTERLACE) != 0;
    // The rate the kernel states is used if there is one. Otherwise it is worked out from the
    // timing below, and it stays unset when the totals are zero.
    if (info.vrefresh) {
        m.refresh_hz = info.vrefresh;
    } else if (info.htotal && info.vtotal) {
        // The product is taken in 64 bits because two 16-bit totals can overflow an int. The clock
        // is in kHz, and adding half the total rounds to the nearest: 148500 kHz over 2200 x 1125
        // = 2475000 gives 60 Hz.
        uint64_t total = uint64_t{info.htotal} * info.vtotal;
        m.refresh_hz = static_cast<unsigned>((uint64_t{info.clock} * 1000 + total / 2) / total);
    }
    return m;
}

std::optional<DrmConnector> connector_state(int fd, uint32_t id) {
    drm_mode_get_connector connector{};
    // One mode's room: asked for none, the kernel would probe the output
    // afresh (when this process is the card's master), which a report must not.
    drm_mode_modeinfo room{};
    connector.connector_id = id;
    connector.count_modes = 1;
    // The kernel may write a mode through this pointer, so it must lead to real memory for as long
    // as the request runs. The mode in use is not taken from here but from the CRTC below.
    connector.modes_ptr = reinterpret_cast<uintptr_t>(&room);
    if (drm_request(fd, DRM_IOCTL_MODE_GETCONNECTOR, &connector) != 0) return std::nullopt;
    DrmConnector state;
    // A type number beyond the table, from a kernel with newer connectors, is shown as Unknown and
    // not used as an index.
    const char *type = connector.connector_type < std::size(connector_types)
                           ? connector_types[connector.connector_type]
                           : "Unknown";
    state.name = std::string(type) + "-" + std::to_string(connector.connector_type_id);
    // The mode is reached in three steps, from connector to encoder to CRTC. Where a link is
    // absent or a request fails, the connector is returned without a mode, while a connector that
    // cannot be asked at all gave nullopt above.
    if (connector.encoder_id == 0) return state;
    drm_mode_get_encoder encoder{};
    encoder.encoder_id = connector.encoder_id;
    if (drm_request(fd, DRM_IOCTL_MODE_GETENCODER, &encoder) != 0 || encoder.crtc_id == 0) return state;
    drm_mode_crtc crtc{};
    crtc.crtc_id = encoder.crtc_id;
    if (drm_request(fd, DRM_IOCTL_MODE_GETCRTC, &crtc) != 0 || !crtc.mode_valid) return state;
    state.mode = mode_of(crtc.mode);
    return state;
}

// The driver and the mode set on each connector, by the card's mode setting
// requests; nullopt and the errno when the node cannot be asked.
std::optional<DrmState> read_drm_state(const std::string &node, int &error) {
    Descriptor fd(::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
        // Saved before returning, because the close in fd's destructor may change errno. When the
        // open failed, fstat is not called and the value is that of the open.
        error = errno;
        return std::nullopt;
    }
    // The requests below make sense only for a device node. A plain file at that path is refused
    // with ENOTTY before any request is sent to it.
    if (!S_ISCHR(st.st_mode)) {
        error = ENOTTY;
        return std::nullopt;
    }
    DrmState state;
    char name[64], date[32], description[256];
    // The lengths go both ways: the room of each buffer on the way in, the length of the kernel's
    // text on the way out. That is why the copies below take the smaller of the two.
    drm_version version{};
    version.name = name;
    version.name_len = sizeof name;
    version.date = date;
    version.date_len = sizeof date;
    version.desc = description;
    version.desc_len = sizeof description;
    if (drm_request(fd.get(), DRM_IOCTL_VERSION, &version) != 0) {
        error = errno;
        return std::nullopt;
    }
    state.driver = copied_field(name, version.name_len, sizeof name);
    state.description = copied_field(description, version.desc_len, sizeof description);

    // The kernel fills as many IDs as there is room for and says how many
    // there are; a card with more than the room is asked again.
    std::vector<uint32_t> ids(64);
    drm_mode_card_res resources{};
    // With 100 connectors the first request reports 100 for a room of 64, the vector grows to 100
    // and the second request fills it. The growth stops at 1024 and the attempts at three, so an
    // odd count cannot keep this going or take up much memory.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Cleared each time because the counts are read as room: those left by the last request
        // for CRTCs and encoders would have the kernel write through null pointers.
        resources = {};
        resources.connector_id_ptr = reinterpret_cast<uintptr_t>(ids.data());
        resources.count_connectors = static_cast<uint32_t>(ids.size());
        if (drm_request(fd.get(), DRM_IOCTL_MODE_GETRESOURCES, &resources) != 0) {
            error = errno;
            return std::nullopt;
        }
        if (resources.count_connectors <= ids.size()) break;
        ids.resize(std::min<size_t>(resources.count_connectors, 1024));
    }
    // Fewer connectors than room leaves unused zeros at the end, which are cut off here so that
    // they are not asked about as IDs.
    ids.resize(std::min<size_t>(resources.count_connectors, ids.size()));
    // A connector that cannot be asked is left out of the list, and read_card then notes that its
    // mode is not known if the output is connected.
    for (uint32_t id : ids)
        if (std::optional<DrmConnector> connector = connector_state(fd.get(), id))
            state.connectors.push_back(std::move(*connector));
    return state;
}

std::string first_line(const std::optional<std::string> &text) {
    if (!text) return {};
    // Without a line break find gives npos, and substr then takes the whole text.
    return text->substr(0, text->find('\n'));
}

std::optional<uint16_t> pci_id(const std::optional<std::string> &text) {
    std::string line = first_line(text);
    // Exactly "0x" and four digits are accepted, as in "0x8086", so the value always fits the 16
    // bits it is cast to.
    if (line.size() != 6 || line.compare(0, 2, "0x") != 0) return std::nullopt;
    std::optional<uint64_t> value = hex_value(std::string_view(line).substr(2));
    if (!value) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

std::optional<unsigned> small_number(const std::string &text) {
    // At most six digits, so the value ends at 999999 and stoul can neither throw nor exceed an
    // unsigned.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<unsigned>(std::stoul(text));
}

std::string real_path(const std::string &path) {
    char resolved[PATH_MAX];
    // An empty string stands for a path that cannot be resolved; callers must test for it before
    // they compare two results.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The names of a directory's entries that are not hidden, "card2" before
// "card10"; none when it cannot be read.
std::vector<std::string> names_in_natural_order(const std::string &path) {
    std::vector<std::string> names = directory_names(path).names;
    std::erase_if(names, [](const std::string &name) { return name[0] == '.'; });
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) { return natural_less(a, b); });
    return names;
}

struct Framebuffer {
    std::optional<unsigned> bits_per_pixel;
    std::optional<DisplayMode> size;
};

// The framebuffer whose device is the card's.
Framebuffer card_framebuffer(const LinuxRoots &roots, const std::string &card_device, std::vector<std::string> &notes) {
    Framebuffer fb;
    const std::string graphics = roots.sys + "/class/graphics/";
    // The card and its framebuffer are matched by the resolved path of their device links, since
    // their numbers need not agree: fb0 may belong to card1.
    for (const std::string &name : names_in_natural_order(graphics)) {
        if (!numbered_name(name, "fb")) continue;
        // The test for an empty path matters: without it a card whose device cannot be resolved
        // would match a framebuffer with the same trouble, as both would be empty strings.
        if (card_device.empty() || real_path(graphics + name + "/device") != card_device) continue;
        fb.bits_per_pixel = small_number(first_line(read_console_fact(graphics + name + "/bits_per_pixel", notes)));
        std::string size = first_line(read_console_fact(graphics + name + "/virtual_size", notes));
        size_t comma = size.find(',');
        if (comma != std::string::npos) {
            // The file reads like "1920,1080". The size is set only when both numbers are valid
            // and not zero, and it carries no refresh rate.
            std::optional<unsigned> w = small_number(size.substr(0, comma)), h = small_number(size.substr(comma + 1));
            if (w && h && *w && *h) fb.size = DisplayMode{*w, *h, std::nullopt, false};
        }
        break;
    }
    return fb;
}

// The device node of the card: its uevent's DEVNAME below /dev.
std::string card_node(const LinuxRoots &roots, const std::string &card_dir, const std::string &card,
                      std::vector<std::string> &notes) {
    const std::string uevent = read_console_fact(card_dir + "/uevent", notes).value_or("");
    std::string devname = "dri/" + card;
    // The default "dri/card0" holds unless DEVNAME gives a value. A value with ".." is ignored, so
    // that the path stays below the device directory, and one with nothing after the eight
    // characters of "DEVNAME=" is ignored too.
    for (std::string_view rest = uevent; !rest.empty();) {
        std::string_view line = take_line(rest);
        if (line.starts_with("DEVNAME=") && line.find("..") == std::string_view::npos && line.size() > 8)
            devname = line.substr(8);
    }
    return roots.dev + "/" + devname;
}

DisplayCard read_card(const LinuxRoots &roots, const std::string &card, const std::vector<std::string> &entries,
                      std::vector<std::string> &notes) {
    const std::string drm = roots.sys + "/class/drm/";
    const std::string device = drm + card + "/device";
    DisplayCard c;
    c.name = card;
    c.pci_vendor = pci_id(read_console_fact(device + "/vendor", notes));
    c.pci_device = pci_id(read_console_fact(device + "/device", notes));
    const std::string device_path = real_path(device);
    // Both numbers or neither: the branch below clears a lone one, so that later code may rely on
    // the pair. Cards off the PCI bus take the name of their subsystem as vendor and the last part
    // of their device's path as model.
    if (c.pci_vendor && c.pci_device) {
        c.vendor = hex4(*c.pci_vendor);
        c.model = hex4(*c.pci_device);
    } else {
        c.pci_vendor.reset();
        c.pci_device.reset();
        c.vendor = link_target_name(device + "/subsystem").value_or("drm");
        c.model = device_path.empty() ? card : device_path.substr(device_path.rfind('/') + 1);
    }
    // A first answer from sysfs, replaced further down when the device node names its driver
    // itself.
    c.driver = link_target_name(device + "/driver").value_or("");
    Framebuffer fb = card_framebuffer(roots, device_path, notes);
    c.bits_per_pixel = fb.bits_per_pixel;

    // An output counts as driven without the mode setting's word when it is
    // connected and its CRTC enabled.
    std::vector<bool> enabled;
    for (const std::string &entry : entries) {
        // The dash belongs to the comparison: without it card1 would also collect the outputs of
        // card10.
        if (entry.compare(0, card.size() + 1, card + "-") != 0) continue;
        DisplayOutput output;
        output.name = entry;
        const std::string dir = drm + entry + "/";
        output.connected = first_line(read_console_fact(dir + "status", notes)) == "connected";
        if (std::optional<std::string> edid = read_console_fact(dir + "edid", notes))
            output.edid.assign(edid->begin(), edid->end());
        // One element is added for each output, in step with c.outputs, because an index found in
        // this vector is later used in the other. The enabled file is read only for connected
        // outputs.
        enabled.push_back(output.connected && first_line(read_console_fact(dir + "enabled", notes)) == "enabled");
        c.outputs.push_back(std::move(output));
    }
    // A card with nothing connected is not asked.
    if (std::none_of(c.outputs.begin(), c.outputs.end(), [](const DisplayOutput &o) { return o.connected; })) {
        // The driver's name becomes the class identifier, so it must not stay empty; both ways out
        // of this function set the same default.
        if (c.driver.empty()) c.driver = "drm";
        return c;
    }

    const std::string node = card_node(roots, drm + card, card, notes);
    int error = 0;
    if (std::optional<DrmState> state = read_drm_state(node, error)) {
        if (!state->driver.empty()) c.driver = state->driver;
        c.driver_description = state->description;
        for (DisplayOutput &output : c.outputs) {
            // The kernel's requests name a connector without its card, so "card0-HDMI-A-1" is
            // looked up as "HDMI-A-1". An output that is found without a mode gets no note, since
            // nothing is simply being shown on it.
            const std::string port = output.name.substr(card.size() + 1);
            auto it = std::find_if(state->connectors.begin(), state->connectors.end(),
                                   [&](const DrmConnector &k) { return k.name == port; });
            if (it != state->connectors.end())
                output.mode = it->mode;
            else if (output.connected)
                notes.push_back(output.name + ": not among the connectors of " + node + ": its mode is not known");
        }
    } else if (size_t driven = static_cast<size_t>(std::count(enabled.begin(), enabled.end(), true))) {
        // Without the mode setting requests, the framebuffer's size is the
        // mode only of a card that drives a single output.
        const std::string what = node + ": not read: " + strerror(error) + ": ";
        // The framebuffer's size can be given to an output only if there is no doubt which one it
        // belongs to. When several are driven, or the size is unknown, a note is left instead; a
        // card with no driven output gets neither.
        if (driven == 1 && fb.size) {
            size_t i = static_cast<size_t>(std::find(enabled.begin(), enabled.end(), true) - enabled.begin());
            c.outputs[i].mode = fb.size;
            notes.push_back(what + c.outputs[i].name + " has the size of the card's framebuffer");
        } else {
            notes.push_back(what + "the modes of " + card + "'s outputs are not known");
        }
    }
    if (c.driver.empty()) c.driver = "drm";
    return c;
}

}  // namespace

// Works in three stages: read all the cards, look up the names their numbers and monitors call
// for, then have display_files write the text. The lookups come second because the wanted
// identifiers are known only once the cards are read.
ConsoleFiles display_console_files(const LinuxRoots &roots, std::vector<std::string> &notes) {
    // One listing serves both purposes: numbered_name picks the cards ("card0") from it, and
    // read_card picks the outputs of its card ("card0-DP-1").
    const std::vector<std::string> entries = names_in_natural_order(roots.sys + "/class/drm");
    std::vector<DisplayCard> cards;
    for (const std::string &entry : entries)
        if (numbered_name(entry, "card")) cards.push_back(read_card(roots, entry, entries, notes));
    if (cards.empty()) return {};

    DisplayNames names;
    // The identifiers of all the cards are gathered first, so that the PCI list is read once and
    // not at all when no card has PCI numbers.
    PciIdsWanted wanted;
    for (const DisplayCard &c : cards)
        if (c.pci_vendor && c.pci_device) wanted.add_device(*c.pci_vendor, *c.pci_device);
    if (!wanted.vendors.empty()) {
        PciNames pci = read_pci_ids(wanted);
        for (const DisplayCard &c : cards) {
            if (!c.pci_vendor || !c.pci_device) continue;
            if (const std::string *v = pci.vendor(*c.pci_vendor)) names.pci_vendors[*c.pci_vendor] = *v;
            if (const std::string *d = pci.device(*c.pci_vendor, *c.pci_device))
                names.pci_devices[uint32_t{*c.pci_vendor} << 16 | *c.pci_device] = *d;
        }
    }
    std::vector<std::string> makers;
    for (const DisplayCard &c : cards) {
        for (const DisplayOutput &o : c.outputs) {
            // These notes are dropped on purpose: display_files decodes the same EDID again and
            // reports them there, so keeping them here would show each one twice.
            std::vector<std::string> ignored;
            if (!o.connected || o.edid.empty()) continue;
            if (std::optional<Edid> edid = decode_edid(o.edid, ignored); edid && !edid->vendor.empty())
                makers.push_back(edid->vendor);
        }
    }
    if (!makers.empty()) {
        // The first list that can be read is used alone; a maker missing from it is not sought in
        // the second, and its code is shown instead.
        for (const char *path : {"/usr/share/hwdata/pnp.ids", "/usr/share/misc/pnp.ids"}) {
            if (KernelText text = read_kernel_text(roots.files + path, kernel_file_limit); text.ok()) {
                names.pnp_vendors = parse_pnp_ids(text.text, makers);
                break;
            }
        }
    }
    return display_files(cards, names, notes);
}

}  // namespace platform
