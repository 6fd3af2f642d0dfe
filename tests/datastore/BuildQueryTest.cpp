/*
 * Tests BuildQuery: the query map holds five entries in a fixed order, and a sixth,
 * "dateTimeFilters", referring to the filter map when the holder has one. The fake library counts
 * references and live objects. From these counts the tests check that a replaced query map is
 * released with its reference to the filter, and that a failed creation leaves an empty holder and
 * only the manager alive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/QueryFixture.h"

namespace {

using fake::RenderedEntry;

class BuildQueryTest : public QueryFixture {};

TEST_F(BuildQueryTest, SixEntriesInOrderTheFilterMapSharedByReference) {
    VariantMapHolder filter;
    program->BuildDateTimeFilters(Manager(), filter);
    ASSERT_TRUE(filter);
    const int filterId = fake::IdOf(filter.Get());

    VariantMapHolder query;
    program->BuildQuery(Manager(), u"S-1-22-1-1000", filter, query);
    ASSERT_TRUE(query);
    EXPECT_EQ(fake::Render(query.Get()), (std::vector<RenderedEntry>{
                                             {u"command", u"query"},
                                             {u"queryType", u"urls"},
                                             {u"countersType", u"total"},
                                             {u"user", u"S-1-22-1-1000"},
                                             {u"maxResults", u"4294967295"},
                                             {u"dateTimeFilters", ObjectText(filterId)},
                                         }));
    // The query map holds its own reference to the filter map, so the count is 2, not 1.
    EXPECT_EQ(FakeOf(filter)->References(), 2u);  // the holder's and the query's

    // The next user's map replaces this one, which goes with its reference.
    const int firstQueryId = fake::IdOf(query.Get());
    // Building into the same holder releases the old query map, so the filter's count stays at 2
    // and four objects remain.
    program->BuildQuery(Manager(), u"ALL", filter, query);
    ASSERT_TRUE(query);
    EXPECT_NE(fake::IdOf(query.Get()), firstQueryId);
    EXPECT_EQ(fake::Render(query.Get())[3], (RenderedEntry{u"user", u"ALL"}));
    EXPECT_EQ(FakeOf(filter)->References(), 2u);
    EXPECT_EQ(fake::LiveObjects(), 4);  // manager, filter map, filter, query map
}

TEST_F(BuildQueryTest, WithoutAFilterMapExactlyFiveEntries) {
    const VariantMapHolder noFilter;
    VariantMapHolder query;
    program->BuildQuery(Manager(), u"S-1-22-1-1000", noFilter, query);
    ASSERT_TRUE(query);
    EXPECT_EQ(fake::Render(query.Get()), (std::vector<RenderedEntry>{
                                             {u"command", u"query"},
                                             {u"queryType", u"urls"},
                                             {u"countersType", u"total"},
                                             {u"user", u"S-1-22-1-1000"},
                                             {u"maxResults", u"4294967295"},
                                         }));
}

TEST_F(BuildQueryTest, TheUserTextIsSentUnchangedAndEmptyAsAnEmptyText) {
    const VariantMapHolder noFilter;
    VariantMapHolder query;
    // The explicit length keeps the embedded null and the units after it in the string.
    const std::u16string unusual(u"S-1-\U0001F600,\"x\"\0tail", 16);
    for (const std::u16string& user : {std::u16string(), unusual}) {
        program->BuildQuery(Manager(), user, noFilter, query);
        ASSERT_TRUE(query);
        const fake::FakeMap* map = FakeOf(query);
        ASSERT_EQ(map->entries.size(), 5u);
        const VARIANT& value = map->entries[3].value.Get();
        ASSERT_EQ(value.vt, VT_BSTR);
        // An empty user still gives an allocated BSTR of length zero.
        ASSERT_NE(value.bstrVal, nullptr);  // an empty BSTR, not a null one
        EXPECT_EQ(BstrView(value.bstrVal), user);
    }
}

// The first build fills the holder. Each rule then fails map creation in one of three ways: a
// failing status, success without an object, or an object without the interface. The holder must
// end empty with only the manager alive, so the previous map was released.
TEST_F(BuildQueryTest, AMapThatCannotBeMadeLeavesTheHolderEmpty) {
    const VariantMapHolder noFilter;
    VariantMapHolder query;
    program->BuildQuery(Manager(), u"S-1-22-1-1000", noFilter, query);
    ASSERT_TRUE(query);
    for (const fake::CreationRule& rule :
         {fake::CreationRule{kClassVariantMap, {}, E_FAIL},
          fake::CreationRule{kClassVariantMap, {}, S_OK, true},
          fake::CreationRule{kClassVariantMap, {}, S_OK, false, E_NOINTERFACE}}) {
        fake::Library().creationRules = {rule};
        program->BuildQuery(Manager(), u"S-1-22-1-1001", noFilter, query);
        EXPECT_FALSE(query);
        EXPECT_EQ(fake::LiveObjects(), 1) << fake::DescribeLiveObjects();
    }
}

}  // namespace
