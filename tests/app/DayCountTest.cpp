#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "app/DayCount.h"

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(DayCount, ReadsLikeTheRuntime) {
    const std::pair<std::u16string, std::int32_t> cases[] = {
        {u"", 0},
        {u"12", 12},
        {u"  -12x3", -12},
        {u"+0012", 12},
        {u"1 2", 1},
        {u"- 1", 0},
        {u"2147483646", 2147483646},
        {u"-2147483647", -2147483647},
        {u"00000000000000000000000002147483647", kMax},
        {u"00000000000000000000000002147483648", kMax},
        {u"-00000000000000000000000002147483648", kMin},
        {u"18446744073709551621", kMax},
        {u"-18446744073709551621", kMin},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ReadDayCount(text), value) << text.size();
    }
}

}  // namespace
