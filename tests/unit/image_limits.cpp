// SPDX-License-Identifier: GPL-2.0-or-later
// machine.json's limits: the processor count, and nothing after the value.
#include <gtest/gtest.h>

#include <string>

#include "platform/image/model.h"

using platform::parse_machine;

namespace {

TEST(ImageLimits, ProcessorCountUpTo65536) {
    struct Case {
        std::string json;
        long num_cpu;
    };
    // The upper limit is inclusive and holds for both notations, since 0x10000 is 65536. Below
    // zero there is no such narrow limit: the smallest 32-bit value passes.
    const Case accepted[] = {
        {R"({"num_cpu": 65536})", 65536},
        {R"({"num_cpu": "0x10000"})", 65536},
        {R"({"num_cpu": -2147483648})", -2147483648L},
        {R"({"num_cpu": 0})", 0},
    };
    for (const Case &c : accepted) {
        std::string error;
        auto m = parse_machine(c.json, error);
        ASSERT_TRUE(m) << c.json << ": " << error;
        EXPECT_EQ(m->num_cpu, c.num_cpu) << c.json;
    }
    // 65537 is the first count refused. "0xffffffff" must count as 4294967295 and not wrap round
    // to -1, which would be accepted.
    for (const char *json : {R"({"num_cpu": 65537})", R"({"num_cpu": 2147483647})", R"({"num_cpu": "0xffffffff"})"}) {
        std::string error;
        EXPECT_FALSE(parse_machine(json, error)) << json;
        EXPECT_EQ(error, "num_cpu: value out of range") << json;
    }
}

TEST(ImageLimits, OnlyWhiteSpaceFollowsTheValue) {
    struct Case {
        std::string json;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"{} \n\t\r ", ""},
        {std::string("{}\0", 3), "parse error at line 1, column 3: unexpected NUL byte; expected end of input"},
        {std::string("{}\0garbage", 10), "parse error at line 1, column 3: unexpected NUL byte; expected end of input"},
        {std::string("{}\n \0", 5), "parse error at line 2, column 2: unexpected NUL byte; expected end of input"},
    };
    for (const Case &c : cases) {
        std::string error;
        auto m = parse_machine(c.json, error);
        // The error text doubles as the expected outcome, and on success it must stay empty.
        EXPECT_EQ(m.has_value(), c.error.empty()) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // Text that is not white space is a syntax error of the parser's own.
    std::string error;
    EXPECT_FALSE(parse_machine("{} x", error));
    // Only the position is compared, as the rest is the parser's wording. The x is the fourth
    // character.
    EXPECT_TRUE(error.starts_with("parse error at line 1, column 4: ")) << error;
}

}  // namespace
