#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/LookupsTest.h"

namespace {

TEST_F(LookupsTest, CategoryTableHasTheFixedNumbers) {
    const TestQuery query = Make();
    std::set<std::int32_t> expected;
    for (std::int32_t n = 0; n <= 50; ++n) {
        expected.insert(n);
    }
    for (std::int32_t n = 61; n <= 78; ++n) {
        expected.insert(n);
    }
    for (std::int32_t gap : {8, 25, 43, 66}) {
        expected.erase(gap);
    }
    expected.insert({100, 1000, 1001});
    std::set<std::int32_t> keys;
    for (const auto& [number, name] : query.categoryNames) {
        keys.insert(number);
        EXPECT_FALSE(name.empty()) << number;
    }
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(query.categoryNames.size(), 68u);
}

TEST_F(LookupsTest, ListedNumbersGiveTheirNames) {
    TestQuery query = Make();
    const std::pair<std::int32_t, std::u16string> cases[] = {
        {0, u"Unknown"},
        {1, u"Advertisements & Pop-Ups"},
        {33, u"Pornography/Sexually Explicit"},
        {42, u"Malware"},
        {64, u"Greeting cards"},
        {78, u"Child Abuse Images"},
        {100, u"Quorren Malware"},
        {1000, u"White List"},
        {1001, u"Black List"},
    };
    for (const auto& [number, name] : cases) {
        EXPECT_EQ(query.CategoryName(number), name) << number;
    }
    EXPECT_EQ(query.categoryNames.size(), 68u);
}

TEST_F(LookupsTest, UnlistedNumbersGrowTheTableByOneEmptyEntryEach) {
    TestQuery query = Make();
    const std::int32_t unlisted[] = {8,
                                     25,
                                     43,
                                     55,
                                     66,
                                     99,
                                     500,
                                     1002,
                                     -1,
                                     std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()};
    std::size_t size = query.categoryNames.size();
    for (const std::int32_t number : unlisted) {
        EXPECT_EQ(query.CategoryName(number), u"") << number;
        EXPECT_EQ(query.categoryNames.size(), ++size) << number;
        EXPECT_EQ(query.CategoryName(number), u"") << number;
        EXPECT_EQ(query.categoryNames.size(), size) << number;
    }
    // Signed order: the negative numbers come first.
    EXPECT_EQ(query.categoryNames.begin()->first, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(std::next(query.categoryNames.begin())->first, -1);
    EXPECT_EQ(query.CategoryName(42), u"Malware");
}

TEST_F(LookupsTest, LoadingAgainChangesNothing) {
    TestQuery query = Make();
    query.CategoryName(8);
    const auto before = query.categoryNames;
    query.LoadCategoryNames();
    EXPECT_EQ(query.categoryNames, before);

    // A table that holds anything is left as it is.
    query.categoryNames = {{5, u"Mine"}};
    query.LoadCategoryNames();
    EXPECT_EQ(query.categoryNames, (std::map<std::int32_t, std::u16string_view>{{5, u"Mine"}}));
}

}  // namespace
