#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ReportHeader.h"
#include "tests/support/TestQuery.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

const std::u16string kHeader(test_support::kReportHeader);

// The byte order mark, then each code unit low byte first.
Bytes Encoded(std::u16string_view text) {
    Bytes bytes{0xFF, 0xFE};
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names a record keeps of `names`: the first five.
CategoryNameList Names(const std::vector<std::u16string_view>& names) {
    CategoryNameList kept;
    for (const std::u16string_view name : names) {
        kept.Add(name);
    }
    return kept;
}

// Records a visit on `query`, under an account label of its own.
void Add(TestQuery& query, std::u16string_view url, std::u16string_view dateText,
         std::u16string_view user, bool allowed,
         const std::vector<std::u16string_view>& categories) {
    char16_t* texts =
        query.AppendRecord(url.size(), dateText.size(), user, allowed, Names(categories));
    std::copy(dateText.begin(), dateText.end(), std::copy(url.begin(), url.end(), texts));
}

void AddRecord(TestQuery& query, const std::vector<std::u16string_view>& categories) {
    Add(query, u"\"https://example.org/a\"", u"3/7/2026 4:05:09 PM", u"Unix User\\alice", true,
        categories);
}

class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override { fake::ResetPlatform(); }

    // Loaded, writing to report.csv in the temporary directory.
    std::unique_ptr<TestQuery> Make() const {
        auto query = std::make_unique<TestQuery>(line_.Argc(), line_.argv.data());
        query->outputPath = Path();
        return query;
    }
    fs::path File() const { return directory_.Path() / "report.csv"; }
    std::u16string Path() const { return File().u16string(); }

    test_support::ScratchFolder directory_{test_support::ScratchFolder::Current::Enter};
    const CommandLine line_{TestQuery::NoResolution()};
};

TEST_F(ReportTest, NoRecordIsTheHeaderAlone) {
    const auto query = Make();
    ASSERT_TRUE(query->WriteReport());
    const Bytes bytes = ReadAll(File());
    ASSERT_EQ(bytes.size(), 180u);
    EXPECT_EQ(bytes, Encoded(kHeader));
    // Literal bytes: the mark, "HO", and a lone line feed at the end.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0xFF, 0xFE, 'H', 0, 'O', 0}));
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{'5', 0, '\n', 0}));
    EXPECT_EQ(fake::Platform().console, "");
}

TEST_F(ReportTest, RowsHaveTenValuesEachFollowedByAComma) {
    struct Case {
        const char* what;
        std::vector<std::u16string_view> categories;
        std::u16string row;
    };
    const std::u16string start =
        u"PC01,3/7/2026 4:05:09 PM,\"https://example.org/a\",Unix User\\alice,ALLOWED,";
    const Case cases[] = {
        {"no category", {}, start + u",,,,,\n"},
        {"two", {u"News", u"Malware"}, start + u"News,Malware,,,,\n"},
        {"five", {u"a", u"b", u"c", u"d", u"e"}, start + u"a,b,c,d,e,\n"},
        {"seven: the first five",
         {u"a", u"b", u"c", u"d", u"e", u"f", u"g"},
         start + u"a,b,c,d,e,\n"},
        {"empty name in the middle", {u"News", u"", u"Malware"}, start + u"News,,Malware,,,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto query = Make();
        AddRecord(*query, c.categories);
        ASSERT_TRUE(query->WriteReport());
        EXPECT_EQ(ReadAll(File()), Encoded(kHeader + c.row));
    }
}

TEST_F(ReportTest, ValuesAreWrittenUnchanged) {
    const auto query = Make();
    query->hostName = u"PC,01";
    Add(*query, u"\"https://e.org/?q=a,b&t=\"x\"\"", u"", u"Dom,ain\\us\"er", false, {u"A, \"B\""});
    // Outside the Basic Multilingual Plane: U+1F600 is D83D DE00.
    Add(*query, u"\"https://e.org/\U0001F600\u00E9\"", u" 4:05:09 PM", u"ALL", true,
        {u"\U00010348"});
    Add(*query, u"\"a\nb\"", u"3/7/2026", u"No user found", true, {});
    ASSERT_TRUE(query->WriteReport());
    const std::u16string expected =
        kHeader +
        u"PC,01,,\"https://e.org/?q=a,b&t=\"x\"\",Dom,ain\\us\"er,DENIED,A, \"B\",,,,,\n"
        u"PC,01, 4:05:09 PM,\"https://e.org/\U0001F600\u00E9\",ALL,ALLOWED,\U00010348,,,,,\n"
        u"PC,01,3/7/2026,\"a\nb\",No user found,ALLOWED,,,,,,\n";
    const Bytes bytes = ReadAll(File());
    EXPECT_EQ(bytes, Encoded(expected));
    const Bytes smiley{0x3D, 0xD8, 0x00, 0xDE, 0xE9, 0x00, '"', 0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), smiley.begin(), smiley.end()), bytes.end());
}

TEST_F(ReportTest, LongValuesAndManyRowsCrossTheBufferIntact) {
    const auto query = Make();
    std::u16string url = u"\"";
    for (std::size_t i = 0; i < 100'000; ++i) {
        url.push_back(static_cast<char16_t>(0x100 + i % 0xD000));
    }
    url += u"\"";
    Add(*query, url, u"d", u"u", true, {});
    std::u16string expected = kHeader + u"PC01,d," + url + u",u,ALLOWED,,,,,,\n";
    std::deque<std::u16string> texts;  // what the records refer to
    for (int i = 0; i < 5000; ++i) {
        const std::u16string& n = texts.emplace_back(1, static_cast<char16_t>(u'0' + i % 10));
        const std::u16string& quoted = texts.emplace_back(u"\"" + n + u"\"");
        Add(*query, quoted, n, n, false, {n, n});
        expected += u"PC01," + n + u",\"" + n + u"\"," + n + u",DENIED," + n + u"," + n + u",,,,\n";
    }
    ASSERT_TRUE(query->WriteReport());
    EXPECT_EQ(ReadAll(File()), Encoded(expected));
}

TEST_F(ReportTest, ExistingFileIsReplaced) {
    std::ofstream(File(), std::ios::binary) << std::string(1000, 'x');
    const auto query = Make();
    ASSERT_TRUE(query->WriteReport());
    EXPECT_EQ(ReadAll(File()), Encoded(kHeader));
}

TEST_F(ReportTest, UnopenablePathIsReportedAndFails) {
    fs::create_directory(directory_.Path() / "folder");
    const std::u16string paths[] = {
        InFolder(directory_, u"folder"),
        InFolder(directory_, u"missing/report.csv"),
    };
    for (const std::u16string& path : paths) {
        fake::ResetPlatform();
        const auto query = Make();
        query->outputPath = path;
        AddRecord(*query, {});
        EXPECT_FALSE(query->WriteReport());
        EXPECT_EQ(fake::Platform().wideConsole, u"Failure opening " + path + u" file");
        EXPECT_EQ(fake::Platform().narrowConsole, "");
        EXPECT_EQ(fake::Platform().openTemporaryFiles, 0);
    }
    EXPECT_TRUE(fs::is_directory(directory_.Path() / "folder"));
    EXPECT_FALSE(fs::exists(directory_.Path() / "missing"));
}

TEST_F(ReportTest, AReportNotFinishedKeepsTheOldOne) {
    struct Case {
        const char* what;
        platform::CommitResult finish;
        std::u16string console;
    };
    const Case cases[] = {
        {"a write or the sync fails", platform::CommitResult::kNotWritten, u""},
        {"the move is refused", platform::CommitResult::kCannotPlace,
         u"Failure opening " + Path() + u" file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::ResetPlatform();
        std::ofstream(File(), std::ios::binary) << "old";
        fake::Platform().finishFailure = c.finish;
        const auto query = Make();
        AddRecord(*query, {u"News"});
        EXPECT_FALSE(query->WriteReport());
        EXPECT_EQ(fake::Platform().wideConsole, c.console);
        EXPECT_EQ(ReadAll(File()), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(fake::Platform().openTemporaryFiles, 0);
        EXPECT_EQ(
            std::distance(fs::directory_iterator(directory_.Path()), fs::directory_iterator()), 1);
    }
}

// Many records of ~100 bytes each: more than the record list holds, and a
// report of several chunks of the file's buffer.
std::u16string AddManyRecords(TestQuery& query, std::size_t count) {
    std::u16string expected = kHeader;
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string n = std::u16string(u"\"https://e.example/") +
                                 static_cast<char16_t>(u'a' + i % 26) +
                                 std::u16string(i % 37, u'p') + u"\"";
        Add(query, n, u"3/7/2026 4:05:09 PM", u"Unix User\\bob", i % 2 == 0, {u"News"});
        expected += u"PC01,3/7/2026 4:05:09 PM," + n + u",Unix User\\bob," +
                    (i % 2 == 0 ? u"ALLOWED" : u"DENIED") + u",News,,,,,\n";
    }
    return expected;
}

TEST_F(ReportTest, RecordsPastTheListsBoundGoToTheFileBeforeTheReportIsWritten) {
    std::ofstream(File(), std::ios::binary) << "old";
    const auto query = Make();
    const std::size_t count = RecordList::kMostRecords * 3 + 5;
    const std::u16string expected = AddManyRecords(*query, count);
    // The list holds no more than its bound; the rest waits in the temporary
    // file, and the old report stands.
    EXPECT_LE(query->records.size(), RecordList::kMostRecords);
    EXPECT_TRUE(query->reportFile.IsOpen());
    EXPECT_EQ(fake::Platform().openTemporaryFiles, 1);
    EXPECT_EQ(ReadAll(File()), (Bytes{'o', 'l', 'd'}));
    ASSERT_TRUE(query->WriteReport());
    EXPECT_EQ(ReadAll(File()), Encoded(expected));
    EXPECT_EQ(fake::Platform().openTemporaryFiles, 0);
    EXPECT_EQ(fake::Platform().console, "");
}

TEST_F(ReportTest, AReportThatCannotBeMadeIsToldOnlyWhenTheReportIsWritten) {
    const auto query = Make();
    query->outputPath = InFolder(directory_, u"missing/report.csv");
    AddManyRecords(*query, RecordList::kMostRecords * 2);
    // Tried and refused while the records came; nothing said yet.
    EXPECT_FALSE(query->reportFile.IsOpen());
    EXPECT_LE(query->records.size(), RecordList::kMostRecords);
    EXPECT_EQ(fake::Platform().console, "");
    EXPECT_FALSE(query->WriteReport());
    EXPECT_EQ(fake::Platform().wideConsole, u"Failure opening " + query->outputPath + u" file");
    EXPECT_FALSE(fs::exists(directory_.Path() / "missing"));
}

TEST_F(ReportTest, EveryWriteIsAlignedAsTheFileAsksAndTheReportExact) {
    struct Case {
        const char* what;
        std::size_t alignment;  // of the fake file system; 0: buffered only
        std::size_t records;
    };
    const Case cases[] = {
        {"buffered, header alone", 0, 0},
        {"buffered, several chunks", 0, 100'000},
        {"512, header alone", 512, 0},
        {"512, several chunks", 512, 100'000},
        {"4096, one record", 4096, 1},
        {"4096, several chunks", 4096, 100'000},
        {"65536, several chunks", 65536, 70'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::ResetPlatform();
        fake::Platform().directAlignment = c.alignment;
        const auto query = Make();
        const std::u16string expected = AddManyRecords(*query, c.records);
        ASSERT_TRUE(query->WriteReport());
        EXPECT_EQ(ReadAll(File()), Encoded(expected));

        const auto& writes = fake::Platform().fileWrites;
        ASSERT_FALSE(writes.empty());
        std::uint64_t end = 0;
        for (const auto& write : writes) {
            EXPECT_EQ(write.alignment, c.alignment);
            EXPECT_EQ(write.offset, end);  // one after the other, nothing skipped
            end += write.size;
            if (c.alignment != 0) {
                EXPECT_EQ(write.offset % c.alignment, 0u);
                EXPECT_EQ(write.size % c.alignment, 0u);
                EXPECT_EQ(write.address % c.alignment, 0u);
            }
        }
        // Only the last write carries padding, which the finish trims.
        const std::uint64_t exact = Encoded(expected).size();
        EXPECT_GE(end, exact);
        EXPECT_LT(end - exact, c.alignment == 0 ? 1 : c.alignment);
        // Large writes: every one but the last fills the buffer.
        for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
            EXPECT_EQ(writes[i].size, platform::OutputFile::kChunkBytes);
        }
    }
}

}  // namespace
