// SPDX-License-Identifier: GPL-2.0-or-later
// Decoders never look past the bytes they were given: every structure of
// the rich machine image, cut at every length, decodes the same whether the
// memory after the cut holds zeros or 0xff poison.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/settings.h"
#include "reports/pnp_driver.h"
#include "reports/pnp_resources.h"
#include "support/rich_image.h"

using ByteSpan = std::span<const uint8_t>;

const char *biosID(std::span<const uint8_t> rom);
void bios_strings(FILE *fp, std::span<const uint8_t> rom);
void pcmp_header_dump(FILE *out, ByteSpan header, unsigned long addr);
void pcmp_proc_dump(FILE *out, ByteSpan entry, unsigned long addr);
void pcmp_bus_dump(FILE *out, ByteSpan entry, unsigned long addr);
void pcmp_ioapic_dump(FILE *out, ByteSpan entry, unsigned long addr);
void pcmp_intr_dump(FILE *out, ByteSpan entry, unsigned long addr);

namespace {

using Decoder = std::function<void(FILE *, ByteSpan)>;

std::string printed(const Decoder &decode, ByteSpan bytes) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    decode(out, bytes);
    fclose(out);
    std::string s(text, size);
    free(text);
    return s;
}

// The first `length` bytes of `bytes`, followed by 64 bytes of `fill`.
std::vector<uint8_t> cut(ByteSpan bytes, size_t length, uint8_t fill) {
    std::vector<uint8_t> b(bytes.begin(), bytes.begin() + static_cast<long>(length));
    b.resize(length + 64, fill);
    return b;
}

// Decodes every cut of bytes twice and reports the first length at which
// the memory past the cut changed what was printed.
void expect_bounded(const char *what, const Decoder &decode, ByteSpan bytes) {
    for (size_t length = 0; length <= bytes.size(); ++length) {
        auto zeros = cut(bytes, length, 0x00), poison = cut(bytes, length, 0xff);
        std::string a = printed(decode, ByteSpan(zeros).first(length));
        std::string b = printed(decode, ByteSpan(poison).first(length));
        ASSERT_EQ(a, b) << what << " cut to " << length << " bytes";
    }
}

struct VerboseOn {
    int saved = verbose;
    VerboseOn() { verbose = 1; }
    ~VerboseOn() { verbose = saved; }
};

TEST(HardeningBounds, ResourceTagsOfEveryType) {
    VerboseOn on;
    pnpFd = -1;  // the register and activity queries fail and print nothing
    Decoder tag = [](FILE *out, ByteSpan bytes) {
        reset_decoder();
        pnp::TagRequest request{};
        request.length = static_cast<uint32_t>(bytes.size());
        request.buffer = const_cast<uint8_t *>(bytes.data());
        if (!bytes.empty() && bytes[0] & 0x80) {
            LargeRes(out, 0, request);
        } else {
            SmallRes(out, 0, request);
        }
    };
    for (const auto &node : tavotest::rich::pnp_node_tags())
        for (const auto &t : node) expect_bounded("tag", tag, t);
}

TEST(HardeningBounds, MpHeaderAndEntries) {
    VerboseOn on;
    const struct {
        const char *name;
        void (*dump)(FILE *, ByteSpan, unsigned long);
        size_t offset, size;
    } parts[] = {
        {"header", pcmp_header_dump, 0, 44},      {"processor", pcmp_proc_dump, 44, 20},
        {"bus", pcmp_bus_dump, 124, 8},           {"I/O APIC", pcmp_ioapic_dump, 140, 8},
        {"interrupt", pcmp_intr_dump, 148, 8},
    };
    for (const auto &r : tavotest::rich::firmware_regions()) {
        if (r.address != 0x9FC40) continue;  // the configuration table
        for (const auto &p : parts)
            expect_bounded(p.name, [&p](FILE *out, ByteSpan b) { p.dump(out, b, 0x9FC40); },
                           ByteSpan(r.bytes).subspan(p.offset, p.size));
        return;
    }
    FAIL() << "the rich image lost its MP configuration table";
}

TEST(HardeningBounds, BiosIdentificationAndMessages) {
    VerboseOn on;
    Decoder scans = [](FILE *out, ByteSpan b) {
        const char *id = biosID(b);
        fprintf(out, "%s\n", id ? id : "(none)");
        bios_strings(out, b);
    };
    for (const auto &r : tavotest::rich::firmware_regions()) {
        if (r.address != 0xE0000) continue;
        // Around the maker words and messages near the start of 0xF0000.
        ByteSpan texts = ByteSpan(r.bytes).subspan(0x10000, 0x360);
        for (size_t length : {0x20u, 0x40u, 0x86u, 0xA0u, 0x118u, 0x228u, 0x320u, 0x360u}) {
            auto zeros = cut(texts, length, 0x00), poison = cut(texts, length, 'A');
            EXPECT_EQ(printed(scans, ByteSpan(zeros).first(length)), printed(scans, ByteSpan(poison).first(length)))
                << "cut to " << length;
        }
        return;
    }
    FAIL() << "the rich image lost its system BIOS";
}

}  // namespace
