// SPDX-License-Identifier: GPL-2.0-or-later
// machine.json: what it may hold, and the faults that must stop a run.
#include <gtest/gtest.h>

#include "platform/image/model.h"

using platform::parse_machine;

namespace {

// The image mixes the accepted notations on purpose: values as numbers and as 0x strings, and keys
// in decimal and hexadecimal.
TEST(ImageModel, FullImageParses) {
    std::string error;
    auto m = parse_machine(R"({
        "hostname": "box", "time": 930000000, "num_cpu": 2, "rdtsc": "forbidden",
        "cpus": [{"cpuid": {"0": [1, "0x756e6547", "0x6c65746e", "0x49656e69"], "0x1": [1574, 0, 0, "0x183f9ff"]},
                  "tsc_hz": 266400000, "lapic": {"0x20": "0x01000000", "48": 17}},
                 {}],
        "memory": {"pagesize": 4096, "total": "0x8000", "usable": 1, "general": 2, "dedicated": -1},
        "pnp": {"type": 1, "node_size": 100, "fail": ["PNP_READ_REGS"],
                "nodes": [{"id": "PNP0501", "serial": 7, "tags": ["15 41 d0 05 01 00", "79 00"],
                           "registers": [{"0x60": 3, "97": "0xf8"}, null], "active": [true, null]},
                          {"id": [1, 2, 3, 4]}]}
    })",
                           error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(*m->hostname, "box");
    EXPECT_EQ(*m->time, 930000000);
    EXPECT_EQ(*m->num_cpu, 2);
    EXPECT_TRUE(m->rdtsc_forbidden);
    ASSERT_EQ(m->cpus.size(), 2u);
    // The four numbers stand in the order EAX, EBX, ECX, EDX, so index 1 is EBX and index 3 is
    // EDX.
    EXPECT_EQ(m->cpus[0].cpuid.at(0)[1], 0x756e6547u);
    EXPECT_EQ(m->cpus[0].cpuid.at(1)[3], 0x183f9ffu);
    EXPECT_EQ(m->cpus[0].tsc_hz, 266400000u);
    EXPECT_EQ(m->cpus[0].lapic->at(0x20), 0x01000000u);
    // The key was written "48" in decimal, which is offset 0x30.
    EXPECT_EQ(m->cpus[0].lapic->at(0x30), 17u);
    EXPECT_FALSE(m->cpus[1].lapic);
    EXPECT_EQ(*m->memory.total, 0x8000);
    EXPECT_EQ(*m->memory.dedicated, -1);
    const auto &pnp = *m->pnp;
    EXPECT_EQ(pnp.node_count, 2u);  // from the nodes array
    ASSERT_EQ(pnp.failing.size(), 1u);
    const auto &node = pnp.nodes[0];
    // Each letter takes five bits, counted from A as 1. P, N, P are 16, 14, 16, which pack to
    // 0x41D0, and the four digits follow as bytes 05 and 01.
    EXPECT_EQ(node.id, (std::array<uint8_t, 4>{0x41, 0xd0, 0x05, 0x01}));
    EXPECT_EQ(node.serial, 7u);
    EXPECT_EQ(node.unit, 0);
    // The size comes from the tags: six bytes in the first and two in the second.
    EXPECT_EQ(node.size, 8);
    EXPECT_EQ(node.resources, 2);
    EXPECT_EQ(node.devices, 1);
    EXPECT_EQ((*node.registers[0])[0x60], 3);
    // The key was written "97" in decimal, which is register 0x61.
    EXPECT_EQ((*node.registers[0])[0x61], 0xf8);
    // A null entry keeps its place in the array but holds no values, so the entries after it do
    // not move up.
    EXPECT_FALSE(node.registers[1]);
    // The comparison is with an optional, because "not active" and "not given" are different
    // answers.
    EXPECT_EQ(node.active[0], std::optional<bool>(true));
    // The second node gives only its id. Its unit follows from its position in the array, and its
    // serial falls back to 0xFFFFFFFF.
    EXPECT_EQ(pnp.nodes[1].unit, 1);
    EXPECT_EQ(pnp.nodes[1].serial, 0xFFFFFFFFu);
}

TEST(ImageModel, DefaultsOfAnEmptyImage) {
    std::string error;
    auto m = parse_machine("{}", error);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->hostname_given);
    // Without a cpus key there is still one processor, though it has no CPUID leaves.
    EXPECT_EQ(m->cpus.size(), 1u);
    EXPECT_TRUE(m->cpus[0].cpuid.empty());
    EXPECT_FALSE(m->num_cpu);
    EXPECT_FALSE(m->memory.pagesize);
    EXPECT_FALSE(m->pnp);
    // A null hostname differs from a missing one: the key counts as given, but there is no name.
    // Code that needs the difference must look at hostname_given and not only at hostname.
    m = parse_machine(R"({"hostname": null})", error);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->hostname_given);
    EXPECT_FALSE(m->hostname);
}

TEST(ImageModel, FaultsAreNamed) {
    struct Case {
        const char *json;
        const char *error;
    };
    // Each message starts with the path of the faulty value, with array positions counted from 0.
    // Several cases sit right at a limit: 4294967296 is one more than 32 bits hold. In the case
    // with two nodes the first must pass, so "1" alone is a valid byte and the error names
    // nodes[1].
    const Case cases[] = {
        {R"({"nmu_cpu": 2})", "top level: unknown key \"nmu_cpu\""},
        {R"([])", "top level: expected an object"},
        {R"({"hostname": 5})", "hostname: expected a string or null"},
        {R"({"time": 1.5})", "time: expected an integer or a 0x hexadecimal string"},
        {R"({"time": "12"})", "time: expected an integer or a 0x hexadecimal string"},
        {R"({"num_cpu": "0xzz"})", "num_cpu: expected an integer or a 0x hexadecimal string"},
        {R"({"cpus": []})", "cpus: expected an array of one or more processor objects"},
        {R"({"cpus": [{"cpu_id": {}}]})", "cpus[0]: unknown key \"cpu_id\""},
        {R"({"cpus": [{}, {"cpuid": {"one": [0,0,0,0]}}]})", "cpus[1].cpuid: key \"one\" is not a number"},
        {R"({"cpus": [{"cpuid": {"1": [0,0,0]}}]})", "cpus[0].cpuid.1: expected an array of four numbers (EAX, EBX, ECX, EDX)"},
        {R"({"cpus": [{"cpuid": {"1": [0,0,0,4294967296]}}]})", "cpus[0].cpuid.1[3]: value out of range"},
        {R"({"cpus": [{"lapic": {"0x1000": 0}}]})", "cpus[0].lapic: key \"0x1000\" out of range"},
        {R"({"cpus": [{"lapic": {"0x22": 0}}]})", "cpus[0].lapic: register offset \"0x22\" is not a multiple of 4"},
        {R"({"rdtsc": "maybe"})", "rdtsc: expected \"allowed\" or \"forbidden\""},
        {R"({"memory": {"pages": 1}})", "memory: unknown key \"pages\""},
        {R"({"pnp": {"nodes": [{}]}})", "pnp.nodes[0]: the key \"id\" is required"},
        {R"({"pnp": {"nodes": [{"id": "pnp0501"}]}})", "pnp.nodes[0].id: expected three letters and four hexadecimal digits"},
        {R"({"pnp": {"nodes": [{"id": "PNP0501", "tags": ["47 1"]}, {"id": "PNP0501", "tags": ["4g"]}]}})",
         "pnp.nodes[1].tags[0]: \"4g\" is not a hexadecimal byte"},
        {R"({"pnp": {"nodes": [{"id": "PNP0501", "registers": [{"0x3f": 1}]}]}})",
         "pnp.nodes[0].registers[0]: key \"0x3f\" out of range"},
        {R"({"pnp": {"nodes": [{"id": "PNP0501", "active": [1]}]}})", "pnp.nodes[0].active[0]: expected true, false or null"},
        {R"({"pnp": {"fail": ["PNP_READ_ALL"]}})", "pnp.fail[0]: unknown command \"PNP_READ_ALL\""},
        {R"({"pnp": {"type": -1}})", "pnp.type: value out of range"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(parse_machine(c.json, error)) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
    std::string error;
    EXPECT_FALSE(parse_machine("{\"time\": ", error));
    // The text breaks off in the middle of a value, and only the start of the message is fixed
    // here.
    EXPECT_TRUE(error.starts_with("parse error")) << error;
}

TEST(ImageModel, AbsolutePathsNormalized) {
    EXPECT_EQ(platform::normalize_absolute("/dev/mem"), "/dev/mem");
    // A ".." at the root stays at the root, so no number of them climbs out.
    EXPECT_EQ(platform::normalize_absolute("/../../dev/./mem"), "/dev/mem");
    EXPECT_EQ(platform::normalize_absolute("//dev//pnp/"), "/dev/pnp");
    EXPECT_EQ(platform::normalize_absolute("/"), "/");
    // A relative path comes back unchanged, since it has no root to be resolved against.
    EXPECT_EQ(platform::normalize_absolute("dev/mem"), "dev/mem");
}

TEST(ImageModel, EisaIdText) {
    EXPECT_EQ(platform::eisa_id_from_text("PNP0501"), (std::array<uint8_t, 4>{0x41, 0xd0, 0x05, 0x01}));
    // A, B, C are 1, 2, 3, which pack to 0x0443. The digits may be lower case, whereas the letters
    // may not, as the "pnp0501" case above shows.
    EXPECT_EQ(platform::eisa_id_from_text("ABCffff"), (std::array<uint8_t, 4>{0x04, 0x43, 0xff, 0xff}));
    // The first text is one character short, and the second has a digit where the third letter
    // belongs.
    EXPECT_FALSE(platform::eisa_id_from_text("PNP050"));
    EXPECT_FALSE(platform::eisa_id_from_text("PN10501"));
}

}  // namespace

namespace {

TEST(ImageModel, NumbersBeyondAnyRangeAreRefused) {
    std::string error;
    // 1e999 is too large even for a floating-point number, so the parser itself refuses it. The
    // integer below exceeds 64 bits but still parses, and is then refused as a value, which is why
    // its error names the key.
    EXPECT_FALSE(parse_machine(R"({"time": 1e999})", error));
    EXPECT_NE(error.find("number overflow"), std::string::npos) << error;
    EXPECT_FALSE(parse_machine(R"({"time": 99999999999999999999})", error));
    EXPECT_EQ(error, "time: expected an integer or a 0x hexadecimal string");
}

}  // namespace
