#include <gtest/gtest.h>

#include "tests/support/LookupsTest.h"

namespace {

TEST_F(LookupsTest, AccountLabelIsDomainBackslashNameOrTheFallback) {
    fake::Platform().accounts = {{u"S-1-22-1-1000", u"Unix User", u"alice"},
                                 {u"S-1-5-21-1-2-3-500", u"PC01", u"Administrator"}};
    const TestQuery query = Make();
    EXPECT_EQ(query.AccountNameFromSid(u"S-1-22-1-1000"), u"Unix User\\alice");
    EXPECT_EQ(query.AccountNameFromSid(u"S-1-5-21-1-2-3-500"), u"PC01\\Administrator");
    EXPECT_EQ(query.AccountNameFromSid(u"S-1-22-1-1001"), u"No user found");
    EXPECT_EQ(query.AccountNameFromSid(u""), u"No user found");
    EXPECT_EQ(query.AccountNameFromSid(u"ALL"), u"No user found");
    EXPECT_EQ(fake::Platform().console, "");
}

}  // namespace
