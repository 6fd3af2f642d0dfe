#include <gtest/gtest.h>

#include <string>

#include "tests/support/QueryFixture.h"

namespace {

class ExecuteQueryTest : public QueryFixture {
  protected:
    VariantMapHolder MakeQuery() {
        VariantMapHolder query;
        program->BuildQuery(Manager(), u"S-1-22-1-1000", VariantMapHolder(), query);
        return query;
    }
};

TEST_F(ExecuteQueryTest, ADatastoreThatCannotBeMadeIsReportedAndItsCodeReturned) {
    struct Case {
        const char* name;
        fake::CreationRule rule;
        HRESULT expected;
    };
    const Case cases[] = {
        {"not created", {kClassDatastore, {}, E_OUTOFMEMORY}, E_OUTOFMEMORY},
        {"success without an object", {kClassDatastore, {}, S_OK, true}, E_POINTER},
        {"no IDatastore", {kClassDatastore, {}, S_OK, false, E_NOINTERFACE}, E_NOINTERFACE},
    };
    const VariantMapHolder query = MakeQuery();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Platform().console.clear();
        fake::Library().creationRules = {c.rule};
        EXPECT_EQ(program->ExecuteQuery(Manager(), query), c.expected);
        EXPECT_EQ(Console(), "Datastore object creation failure\n");
        EXPECT_TRUE(fake::Library().queries.empty());
    }
    // Also without a query map: the datastore comes first.
    fake::Platform().console.clear();
    EXPECT_EQ(program->ExecuteQuery(Manager(), VariantMapHolder()), E_NOINTERFACE);
    EXPECT_EQ(Console(), "Datastore object creation failure\n");
}

TEST_F(ExecuteQueryTest, NoQueryMapIsSuccessWithNothingExecuted) {
    EXPECT_EQ(program->ExecuteQuery(Manager(), VariantMapHolder()), S_OK);
    EXPECT_EQ(fake::Library().creationAttempts[kClassDatastore], 1);
    EXPECT_TRUE(fake::Library().queries.empty());
    EXPECT_EQ(Console(), "");
    EXPECT_TRUE(program->records.empty());
}

TEST_F(ExecuteQueryTest, TheQueryMapIsExecutedAndItsVisitsCollected) {
    fake::Library().answers.push_back(
        {S_OK,
         fake::ResultMap({{fake::Text(u"S-1-22-1-1000"),
                           fake::UserMap({fake::Visit(u"https://a.example/", 46088.67024305555,
                                                      VARIANT_TRUE, {42})})}})});
    const VariantMapHolder query = MakeQuery();
    EXPECT_EQ(program->ExecuteQuery(Manager(), query), S_OK);
    ASSERT_EQ(fake::Library().queries.size(), 1u);
    EXPECT_EQ(fake::Library().queries[0], fake::Render(query.Get()));
    ASSERT_EQ(program->records.size(), 1u);
    EXPECT_EQ(program->records[0].url, u"\"https://a.example/\"");
    EXPECT_EQ(Console(), "");
    // The answer was handed over: only the query map and the manager remain.
    EXPECT_EQ(fake::LiveObjects(), 2) << fake::DescribeLiveObjects();
}

TEST_F(ExecuteQueryTest, ANonNegativeExecuteCodeCountsAsSuccess) {
    fake::Library().defaultAnswer = {S_FALSE, fake::ResultMap({})};
    EXPECT_EQ(program->ExecuteQuery(Manager(), MakeQuery()), S_OK);
}

TEST_F(ExecuteQueryTest, AFailingExecuteOrAResultThatIsNoMapAddsNothing) {
    fake::Value resultMap = fake::ResultMap(
        {{fake::Text(u"S-1-22-1-1000"), fake::UserMap({fake::Visit(u"u", 46088.5, 1, {})})}});
    fake::Value noInterface = fake::ResultMap({});
    fake::AsMap(noInterface)->queryInterfaceCode = DISP_E_TYPEMISMATCH;

    struct Case {
        const char* name;
        fake::Answer answer;
        HRESULT expected;
    };
    const Case cases[] = {
        {"Execute fails", {E_FAIL, resultMap}, E_FAIL},
        {"result VT_EMPTY", {S_OK, fake::Empty()}, OLE_E_CANTCONVERT},
        {"result a text", {S_OK, fake::Text(u"map")}, OLE_E_CANTCONVERT},
        {"result holds no object", {S_OK, fake::NullDispatch()}, OLE_E_CANTCONVERT},
        {"result a map by reference", {S_OK, fake::Value::RefTo(resultMap)}, OLE_E_CANTCONVERT},
        {"result a list", {S_OK, fake::List({})}, E_NOINTERFACE},
        {"result map refuses IVariantMap", {S_OK, noInterface}, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Library().defaultAnswer = c.answer;
        EXPECT_EQ(program->ExecuteQuery(Manager(), MakeQuery()), c.expected);
        EXPECT_TRUE(program->records.empty());
        EXPECT_EQ(Console(), "");
    }
    fake::AsMap(noInterface)->queryInterfaceCode = S_OK;
    fake::AsMap(noInterface)->queryYieldsNull = true;
    fake::Library().defaultAnswer = {S_OK, noInterface};
    EXPECT_EQ(program->ExecuteQuery(Manager(), MakeQuery()), E_POINTER);
    EXPECT_TRUE(program->records.empty());
}

}  // namespace
