/*
 * Runs the whole program against the fake platform and library. Each test queues profile names and
 * library answers, builds a TestQuery that writes into the scratch folder, calls Run, and checks
 * the return code, the console text, the queries the library received and the report rows. The
 * tests show that Run builds one filter map, puts that same map into every user's query, and asks
 * users in profile order. It stops at the first failing user and keeps the rows already written.
 * When the helper or the filter cannot be made, the run returns 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/QueryFixture.h"

namespace {

using fake::RenderedEntry;

class RunTest : public QueryFixture {
  protected:
    // A program that will write its report into a fresh directory.
    std::unique_ptr<TestQuery> Program(std::vector<std::u16string> arguments = {}) {
        // The output option comes after the caller's arguments and names report.csv in the scratch
        // folder.
        arguments.push_back(u"-o:" + directory.Child(u"report.csv"));
        CommandLine line(std::move(arguments));
        auto made = std::make_unique<TestQuery>(line.Argc(), line.argv.data());
        // Every test here expects a run, not usage text.
        EXPECT_FALSE(made->showUsage);
        return made;
    }

    // The report's lines after the header, decoded from UTF-16LE.
    std::vector<std::u16string> ReportRows(const TestQuery& query) const {
        // Reads the report that the query resolved, as raw bytes.
        std::ifstream file(std::filesystem::path(query.outputPath), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        std::u16string text;
        // Skips the first two bytes, then joins each following pair low byte first, so bytes 0x41
        // 0x00 give u'A'; an odd last byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        std::vector<std::u16string> lines;
        std::size_t begin = 0;
        // Cuts the text at each '\n'; the pieces do not include it.
        for (std::size_t end; (end = text.find(u'\n', begin)) != std::u16string::npos;
             begin = end + 1) {
            lines.push_back(text.substr(begin, end - begin));
        }
        // Nothing may follow the last newline, so every row, the last included, must end with one.
        EXPECT_EQ(begin, text.size());
        if (!lines.empty()) {
            // Only the rows are returned, so the callers never compare the header.
            lines.erase(lines.begin());  // the header
        }
        return lines;
    }

    // A result map whose one key is the given user and whose value holds one visit; the visit's
    // arguments are the same in every test that uses it.
    static fake::Value OneUserResult(const char16_t* sid, std::u16string_view url) {
        return fake::ResultMap(
            {{fake::Text(sid), fake::UserMap({fake::Visit(url, 46088.67024305555, 1, {42})})}});
    }

    test_support::ScratchFolder directory{test_support::ScratchFolder::Current::Enter};
};

// The two users are asked in profile order; entry 3 of each query is the user and entry 5 is the
// same filter map object. The filter class is created only once, and one row is written per user.
TEST_F(RunTest, EveryUserIsAskedWithTheOneFilterMapAndTheReportHoldsTheirVisits) {
    fake::Platform().profiles = std::vector<std::u16string>{u"S-1-22-1-1000", u"S-1-22-1-1001"};
    fake::Library().answers.push_back({S_OK, OneUserResult(u"S-1-22-1-1000", u"https://a/")});
    fake::Library().answers.push_back({S_OK, OneUserResult(u"S-1-22-1-1001", u"https://b/")});
    auto query = Program();

    EXPECT_EQ(query->Run(), 0);

    EXPECT_EQ(fake::Platform().narrowConsole, "Helper created \n");
    const auto& queries = fake::Library().queries;
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0][3], (RenderedEntry{u"user", u"S-1-22-1-1000"}));
    EXPECT_EQ(queries[1][3], (RenderedEntry{u"user", u"S-1-22-1-1001"}));
    ASSERT_EQ(queries[0].size(), 6u);
    EXPECT_EQ(queries[0][5], queries[1][5]);  // the same filter map
    EXPECT_EQ(fake::Library().creationAttempts[kClassDateTimeFilter], 1);
    EXPECT_EQ(ReportRows(*query),
              (std::vector<std::u16string>{
                  u"PC01,3/7/2026 4:05:09 PM,\"https://a/\",Unix User\\alice,ALLOWED,Malware,,,,,",
                  u"PC01,3/7/2026 4:05:09 PM,\"https://b/\",Unix User\\bob,ALLOWED,Malware,,,,,"}));
}

// The second answer fails, so Run returns 1 and the console names that user without a trailing
// newline. The first user's row stays in the report.
TEST_F(RunTest, AFailingSecondUserKeepsTheFirstUsersRowsAndStopsTheLoop) {
    fake::Platform().profiles =
        std::vector<std::u16string>{u"S-1-22-1-1000", u"S-1-22-1-1001", u"S-1-22-1-1002"};
    fake::Library().answers.push_back({S_OK, OneUserResult(u"S-1-22-1-1000", u"https://a/")});
    fake::Library().answers.push_back({E_FAIL, fake::Empty()});
    auto query = Program();

    EXPECT_EQ(query->Run(), 1);

    EXPECT_EQ(fake::Platform().narrowConsole,
              "Helper created \nQuery for user S-1-22-1-1001 failed");
    ASSERT_EQ(fake::Library().queries.size(), 2u);  // the third user is not asked
    EXPECT_EQ(
        ReportRows(*query),
        (std::vector<std::u16string>{
            u"PC01,3/7/2026 4:05:09 PM,\"https://a/\",Unix User\\alice,ALLOWED,Malware,,,,,"}));
}

// Names of up to 255 units are sent unchanged, even empty or with quotes and newlines. The
// 256-unit name ends the loop without failing the run, so six queries are made. With no account
// match each row reads "No user found", and because these visits get no fourth Visit argument, the
// column that reads Malware elsewhere is empty.
TEST_F(RunTest, MalformedProfileNamesAreAskedAsTheyAreAndLabelledNoUserFound) {
    // Names a profile list may hold that are no SID of this machine: each is
    // sent unchanged as "user"; one too long for the name buffer ends the list.
    const std::vector<std::u16string> names = {u"",
                                               u"ALL",
                                               u"S-1-22-1-1000x",
                                               u"S-\u00e9-\U0001F600",
                                               u"S,1\"2\n3",
                                               std::u16string(255, u'S'),
                                               std::u16string(256, u'T'),
                                               u"S-1-22-1-1001"};
    fake::Platform().profiles = names;
    for (const std::u16string& name : names) {
        fake::Library().answers.push_back(
            {S_OK, fake::ResultMap(
                       {{fake::Text(name),
                         fake::UserMap({fake::Visit(u"https://x/", 46088.67024305555, 1)})}})});
    }
    auto query = Program();

    EXPECT_EQ(query->Run(), 0);

    const auto& queries = fake::Library().queries;
    ASSERT_EQ(queries.size(), 6u);  // up to the over-long name
    for (std::size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(queries[i][3], (RenderedEntry{u"user", names[i]})) << i;
    }
    const std::vector<std::u16string> rows = ReportRows(*query);
    ASSERT_EQ(rows.size(), 6u);
    for (const std::u16string& row : rows) {
        EXPECT_EQ(row, u"PC01,3/7/2026 4:05:09 PM,\"https://x/\",No user found,ALLOWED,,,,,,");
    }
}

// With -a the user is ALL; an Empty result in place of a map fails that query, so nothing but the
// header is written.
TEST_F(RunTest, AResultThatIsNoMapFailsThatUsersQuery) {
    fake::Platform().profiles = std::vector<std::u16string>{u"S-1-22-1-1000"};
    fake::Library().defaultAnswer = {S_OK, fake::Empty()};
    auto query = Program({u"-a"});
    EXPECT_EQ(query->Run(), 1);
    EXPECT_EQ(fake::Platform().narrowConsole, "Helper created \nQuery for user ALL failed");
    EXPECT_TRUE(ReportRows(*query).empty());
}

// The helper cannot be made, so no library object is created and the report is the header alone,
// 180 bytes as in the empty-list test.
TEST_F(RunTest, WithoutAManagerTheHeaderOnlyReportIsWrittenAndTheRunFails) {
    fake::Platform().profiles = std::vector<std::u16string>{u"S-1-22-1-1000"};
    fake::Library().helperCode = E_FAIL;
    auto query = Program();

    EXPECT_EQ(query->Run(), 1);

    EXPECT_EQ(Console(), "Helper not created");
    EXPECT_TRUE(fake::Library().created.empty());
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(query->outputPath)), 180u);
}

// Only the first filter creation fails. Each query then has five entries, the visits are still
// written, and the run still returns 1.
TEST_F(RunTest, WithoutAFilterEveryVisitIsExportedButTheRunFails) {
    fake::Platform().profiles = std::vector<std::u16string>{u"S-1-22-1-1000"};
    fake::Library().answers.push_back({S_OK, OneUserResult(u"S-1-22-1-1000", u"https://a/")});
    fake::Library().creationRules = {{kClassDateTimeFilter, 0, E_FAIL}};
    auto query = Program();

    EXPECT_EQ(query->Run(), 1);

    EXPECT_EQ(Console(), "Helper created \n");
    ASSERT_EQ(fake::Library().queries.size(), 1u);
    EXPECT_EQ(fake::Library().queries[0].size(), 5u);  // no "dateTimeFilters"
    EXPECT_EQ(
        ReportRows(*query),
        (std::vector<std::u16string>{
            u"PC01,3/7/2026 4:05:09 PM,\"https://a/\",Unix User\\alice,ALLOWED,Malware,,,,,"}));
}

// With no profiles the filter is still built once, no query is made, and the run succeeds with a
// header-only report.
TEST_F(RunTest, AnEmptyUserListBuildsTheFilterAndWritesTheHeaderOnly) {
    auto query = Program();

    EXPECT_EQ(query->Run(), 0);

    EXPECT_EQ(Console(), "Helper created \n");
    EXPECT_EQ(fake::Library().creationAttempts[kClassDateTimeFilter], 1);
    EXPECT_TRUE(fake::Library().queries.empty());
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(query->outputPath)), 180u);
}

}  // namespace
