#include <gtest/gtest.h>

#include "tests/support/LookupsTest.h"

namespace {

TEST_F(LookupsTest, HostNameIsTheComputerNameOrTheFallback) {
    fake::Platform().computerName = u"WORKSTATION-7";
    TestQuery query = Make();
    EXPECT_EQ(query.hostName, u"WORKSTATION-7");

    fake::Platform().computerName.reset();
    query.LoadHostName();
    EXPECT_EQ(query.hostName, u"HostName");

    fake::Platform().computerName = u"PC01";
    query.LoadHostName();
    EXPECT_EQ(query.hostName, u"PC01");
    EXPECT_EQ(fake::Platform().console, "");
}

}  // namespace
