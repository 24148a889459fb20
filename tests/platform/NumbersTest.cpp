/*
 * Checks the strict conversion of text to a 32-bit signed integer, in which text that is not a
 * number as a whole gives nullopt, never a partial value. The table uses the default prefix rule,
 * and the last test the one that also takes a bare x.
 */
#include <gtest/gtest.h>

#include "platform/Numbers.h"

namespace {

struct Case {
    const char* text;
    std::optional<std::int32_t> value;
};

class StrToIntStrictTest : public testing::TestWithParam<Case> {};

TEST_P(StrToIntStrictTest, Converts) {
    EXPECT_EQ(ploq::StrToIntStrict(GetParam().text), GetParam().value);
}

// Spaces may lead but not trail. Decimal stops at the signed range, hexadecimal at 32 bits:
// 2147483648 is refused, while $80000000, the same number, wraps to the minimum. A sign goes
// before the prefix, so -$10 is -16.
INSTANTIATE_TEST_SUITE_P(
    Table, StrToIntStrictTest,
    testing::Values(Case{"31", 31}, Case{"  7", 7}, Case{"+5", 5}, Case{"-1", -1}, Case{"007", 7},
                    Case{"$1F", 31}, Case{"0x1F", 31}, Case{"0X1f", 31}, Case{"x1F", std::nullopt},
                    Case{"-$10", -16}, Case{"2147483647", 2147483647},
                    Case{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                    // Hexadecimal is a 32-bit pattern.
                    Case{"$80000000", std::numeric_limits<std::int32_t>::min()}, Case{"$FFFFFFFF", -1},
                    // Not whole numbers, or out of range.
                    Case{"", std::nullopt}, Case{"-", std::nullopt}, Case{"+", std::nullopt},
                    Case{"1.5", std::nullopt}, Case{"abc", std::nullopt}, Case{"5 ", std::nullopt},
                    Case{"3a", std::nullopt}, Case{"$", std::nullopt}, Case{"0x", std::nullopt},
                    Case{"2147483648", std::nullopt}, Case{"-2147483649", std::nullopt},
                    Case{"0x100000000", std::nullopt}, Case{"99999999999999999999", std::nullopt},
                    Case{"yes", std::nullopt}));

TEST(StrToIntStrict, TrackNumbersAlsoTakeABareX) {
    using ploq::HexPrefix;
    EXPECT_EQ(ploq::StrToIntStrict("x1F", HexPrefix::AlsoBareX), 31);
    EXPECT_EQ(ploq::StrToIntStrict("-X10", HexPrefix::AlsoBareX), -16);
    EXPECT_EQ(ploq::StrToIntStrict("0x1F", HexPrefix::AlsoBareX), 31);
    // A prefix without digits is no number, just like "$" and "0x" in the table.
    EXPECT_EQ(ploq::StrToIntStrict("x", HexPrefix::AlsoBareX), std::nullopt);
}

}  // namespace
