#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/LookupsTest.h"

namespace {

TEST_F(LookupsTest, UsersFollowTheProfileList) {
    const std::vector<std::u16string> profiles{u"S-1-5-18", u"S-1-22-1-1000", u"not a sid",
                                               u"S-1-5-18", u"S-1-22-1-0"};
    struct Case {
        const char* what;
        std::optional<std::vector<std::u16string>> profiles;
        std::optional<std::uint32_t> failIndex;
        std::vector<std::u16string> users;
    };
    const Case cases[] = {
        {"every name in order, duplicates kept", profiles, std::nullopt, profiles},
        {"list cannot be opened", std::nullopt, std::nullopt, {}},
        {"empty list", std::vector<std::u16string>{}, std::nullopt, {}},
        {"first name fails", profiles, 0u, {}},
        {"third name fails", profiles, 2u, {profiles[0], profiles[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::ResetPlatform();
        fake::Platform().profiles = c.profiles;
        fake::Platform().profileEnumFailIndex = c.failIndex;
        const TestQuery query = Make();
        EXPECT_EQ(query.users, c.users);
        EXPECT_EQ(fake::Platform().profileOpenCount, 1);
        EXPECT_FALSE(fake::Platform().profileListOpen);
        EXPECT_EQ(fake::Platform().console, "");
    }
}

TEST_F(LookupsTest, AllUsersIsOneEntryWithoutOpeningTheList) {
    fake::Platform().profiles = std::vector<std::u16string>{u"S-1-5-18"};
    const CommandLine line({u"-a"});
    const TestQuery query(line.Argc(), line.argv.data());
    EXPECT_EQ(query.users, std::vector<std::u16string>{u"ALL"});
    EXPECT_EQ(fake::Platform().profileOpenCount, 0);
}

}  // namespace
