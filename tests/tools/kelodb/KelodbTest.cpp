// kelodb's commands, run in-process: init, import of good and bad input,
// generate's reproducibility and realism, stats.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "objectlib/store/CategoryText.h"
#include "objectlib/store/Location.h"
#include "objectlib/store/SchemaMarks.h"
#include "objectlib/store/Sqlite.h"
#include "objectlib/store/Writer.h"
#include "report/CategoryTable.h"
#include "tests/support/FirstVersionDatastore.h"
#include "tests/support/ScratchFolder.h"
#include "tools/kelodb/CategoryNumbers.h"
#include "tools/kelodb/Generate.h"
#include "tools/kelodb/Kelodb.h"
#include "tools/kelodb/MachineUsers.h"
#include "tools/kelodb/VisitLine.h"

namespace {

using namespace std::string_literals;

struct Row {
    std::string user;
    std::int64_t timeMs;
    int allowed;
    std::string url;
    std::string categories;
    bool operator==(const Row&) const = default;
};

class KelodbTest : public testing::Test {
  protected:
    void SetUp() override { db_ = (dir_ / "visits.db").string(); }

    // Runs kelodb; its exit status, with the output in out_ and err_.
    int Run(std::vector<std::string> arguments, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        const int status = kelodb::RunKelodb(arguments, in, out, err);
        out_ = out.str();
        err_ = err.str();
        return status;
    }
    int Import(const std::string& lines) { return Run({"import", "--db", db_, "-"}, lines); }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::vector<Row> Rows(const std::string& db) const {
        std::vector<Row> rows;
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const kelo::Database database(raw);
        // In the order stored: version 1's row id, the later versions' seq.
        kelo::SchemaMarks marks;
        EXPECT_EQ(kelo::ReadSchemaMarks(database.get(), marks), SQLITE_OK);
        int status = SQLITE_OK;
        const kelo::Statement statement =
            kelo::Prepare(database.get(),
                          "SELECT u.sid, v.time_ms, v.allowed, v.url, v.categories FROM visits v "
                          "JOIN users u ON u.id = v.user_id ORDER BY "s +
                              (marks.IsClustered() ? "v.seq" : "v.id"),
                          status);
        EXPECT_EQ(status, SQLITE_OK) << sqlite3_errmsg(database.get());
        const auto text = [&](int column) {
            const auto* bytes =
                reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
            return std::string(
                bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), column)));
        };
        while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
            rows.push_back(Row{text(0), sqlite3_column_int64(statement.get(), 1),
                               sqlite3_column_int(statement.get(), 2), text(3), text(4)});
        }
        return rows;
    }
    std::vector<Row> Rows() const { return Rows(db_); }

    const test_support::ScratchFolder folder_;
    const std::filesystem::path& dir_ = folder_.Path();
    std::string db_;
    std::string out_;
    std::string err_;
};

const std::string kGoodLine =
    R"({"user":"S-1-22-1-1000","url":"https://example.org/a?b=1","time":"2026-03-07T16:05:09.250Z","allowed":true,"categories":[42,0]})";

TEST_F(KelodbTest, InitCreatesAnEmptyDatastoreOnce) {
    ASSERT_EQ(Run({"init", "--db", db_}), 0) << err_;
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Import(kGoodLine + "\n"), 0) << err_;
    EXPECT_NE(Run({"init", "--db", db_}), 0);
    EXPECT_NE(err_.find("already exists"), std::string::npos) << err_;
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(KelodbTest, ImportStoresEveryFieldAsGiven) {
    ASSERT_EQ(Run({"init", "--db", db_}), 0) << err_;
    const std::string lines =
        "\xEF\xBB\xBF" + kGoodLine + "\r\n" + "\n   \n" +
        R"({"categories":[],"allowed":false,"time":"1601-01-01T00:00:00Z","url":"","user":"ALL"})" +
        "\n" +
        R"({"user":"S-1-5-21-7","url":"nul\u0000 \ud83d\ude00 \"q\", é","time":"2024-02-29T23:59:59.9Z","allowed":true,"categories":[-2147483648,2147483647,8,8]})";
    ASSERT_EQ(Import(lines), 0) << err_;
    EXPECT_EQ(out_, "3 visits imported\n");
    const std::vector<Row> expected = {
        {"S-1-22-1-1000", 1'772'899'509'250, 1, "https://example.org/a?b=1", "42,0"},
        {"ALL", -11'644'473'600'000, 0, "", ""},
        {"S-1-5-21-7", 1'709'251'199'900, 1, "nul\0 \xF0\x9F\x98\x80 \"q\", \xC3\xA9"s,
         "-2147483648,2147483647,8,8"},
    };
    EXPECT_EQ(Rows(), expected);
}

TEST_F(KelodbTest, ImportCreatesAMissingDatastoreAndReadsFiles) {
    const std::string file = WriteFile("visits.jsonl", kGoodLine + "\n" + kGoodLine);
    ASSERT_EQ(Run({"import", "--db", db_, file}), 0) << err_;
    EXPECT_EQ(Rows().size(), 2u);
    const std::string nested = (dir_ / "new" / "folder" / "datastore.db").string();
    ASSERT_EQ(Run({"import", "--db", nested, file}), 0) << err_;
    EXPECT_EQ(Rows(nested).size(), 2u);
    EXPECT_EQ(Run({"import", "--db", db_, (dir_ / "missing.jsonl").string()}), 1);
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(KelodbTest, ABadLineStopsTheImportAndNothingIsStored) {
    ASSERT_EQ(Import(kGoodLine + "\n"), 0) << err_;
    // A line with one field's JSON text replaced.
    const auto with = [](const std::string& field, const std::string& value) {
        std::map<std::string, std::string> fields = {{"user", R"("S-1")"},
                                                     {"url", R"("u")"},
                                                     {"time", R"("2026-01-01T00:00:00Z")"},
                                                     {"allowed", "true"},
                                                     {"categories", "[1]"}};
        fields.at(field) = value;
        std::string line;
        for (const auto& [name, text] : fields) {
            line += (line.empty() ? "{\"" : ",\"") + name + "\":" + text;
        }
        return line + "}";
    };
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {"not json", "not valid JSON"},
        {R"({"user":"S-1")", "not valid JSON"},
        {"{\"user\":\"\xFF\"}", "not valid JSON"},
        {R"({"user":"\ud800","url":"u"})", "not valid JSON"},
        {"[1,2]", "not a JSON object"},
        {"\"text\"", "not a JSON object"},
        {with("user", "\"\""), "\"user\" must be a non-empty string"},
        {with("user", "7"), "\"user\" must be a non-empty string"},
        {with("user", "null"), "\"user\" must be a non-empty string"},
        {with("url", "[]"), "\"url\" must be a string"},
        {with("time", "\"2026-02-29T00:00:00Z\""), "\"time\" must be a valid UTC time"},
        {with("time", "\"2026-01-01T00:00:00\""), "\"time\" must be a valid UTC time"},
        {with("time", "\"2026-01-01T00:00:00.1234Z\""), "\"time\" must be a valid UTC time"},
        {with("time", "\"2026-01-01T25:00:00Z\""), "\"time\" must be a valid UTC time"},
        {with("time", "1767225600000"), "\"time\" must be a valid UTC time"},
        {with("allowed", "1"), "\"allowed\" must be true or false"},
        {with("allowed", "\"true\""), "\"allowed\" must be true or false"},
        {with("categories", "{}"), "\"categories\" must be an array of 32-bit integers"},
        {with("categories", "[1,2.5]"), "\"categories\" item 2 is not a 32-bit integer"},
        {with("categories", "[2147483648]"), "\"categories\" item 1 is not a 32-bit integer"},
        {with("categories", "[-2147483649]"), "\"categories\" item 1 is not a 32-bit integer"},
        {with("categories", "[\"1\"]"), "\"categories\" item 1 is not a 32-bit integer"},
        {with("categories", "[1e3]"), "\"categories\" item 1 is not a 32-bit integer"},
        {with("categories", "[1E400]"), "not valid JSON (a number out of range)"},
        {with("url", "7777E77777777777"), "not valid JSON (a number out of range)"},
        {R"({"url":"u","time":"2026-01-01T00:00:00Z","allowed":true,"categories":[]})",
         "missing field \"user\""},
        {R"({"user":"S-1","url":"u","time":"2026-01-01T00:00:00Z","allowed":true})",
         "missing field \"categories\""},
        {R"({"user":"S-1","url":"u","time":"2026-01-01T00:00:00Z","allowed":true,"categories":[],"extra":1})",
         "unknown field \"extra\""},
        {R"({"user":"S-1","User":"S-2","url":"u","time":"2026-01-01T00:00:00Z","allowed":true,"categories":[]})",
         "unknown field \"User\""},
        {R"({"user":"S-1","user":"S-2","url":"u","time":"2026-01-01T00:00:00Z","allowed":true,"categories":[]})",
         "field \"user\" is given twice"},
    };
    for (const Case& c : cases) {
        // Good lines around the bad one: none of them is stored.
        const std::string input = kGoodLine + "\n\n" + c.line + "\n" + kGoodLine + "\n";
        EXPECT_EQ(Import(input), 2) << c.line;
        EXPECT_EQ(err_.rfind("line 3: " + c.message, 0), 0u) << c.line << "\n" << err_;
        EXPECT_EQ(Rows().size(), 1u) << c.line;
        EXPECT_TRUE(out_.empty());
    }
}

TEST_F(KelodbTest, TheCommandLineIsChecked) {
    const std::vector<std::string> bad[] = {
        {},
        {"drop"},
        {"import", "--db", db_},
        {"generate", "--db", db_},
        {"generate", "--db", db_, "--visits", "-1", "--users", "S-1"},
        {"generate", "--db", db_, "--visits", "5", "--users", "S-1,,S-2"},
        {"generate", "--db", db_, "--visits", "5", "--users", "S-1", "--days", "0"},
        {"init", "--db", db_, "extra"},
    };
    for (const auto& arguments : bad) {
        EXPECT_EQ(Run(arguments), 2) << (arguments.empty() ? "" : arguments[0]);
    }
    EXPECT_FALSE(std::filesystem::exists(db_));
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out_.find("generate"), std::string::npos);
}

TEST_F(KelodbTest, TheDefaultDatastoreIsTheOneTheLibraryFinds) {
    // ctest points KELO_DATASTORE at a scratch file.
    const std::filesystem::path path = kelo::DatastorePath();
    ASSERT_NE(std::getenv("KELO_DATASTORE"), nullptr);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    ASSERT_EQ(Run({"init"}), 0) << err_;
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Run({"stats"}), 0) << err_;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path.string() + suffix, ignored);
    }
}

TEST_F(KelodbTest, StatsShowsUsersInSidOrderWithTheirOldestAndNewest) {
    ASSERT_EQ(
        Import(
            R"({"user":"S-b","url":"1","time":"2026-01-02T00:00:00Z","allowed":true,"categories":[]}
{"user":"S-a","url":"2","time":"2026-01-03T04:05:06.007Z","allowed":true,"categories":[]}
{"user":"S-b","url":"3","time":"2025-12-31T23:59:59.999Z","allowed":false,"categories":[1]}
)"),
        0)
        << err_;
    ASSERT_EQ(Run({"stats", "--db", db_}), 0) << err_;
    EXPECT_EQ(out_,
              "user\tvisits\toldest\tnewest\n"
              "S-a\t1\t2026-01-03T04:05:06.007Z\t2026-01-03T04:05:06.007Z\n"
              "S-b\t2\t2025-12-31T23:59:59.999Z\t2026-01-02T00:00:00.000Z\n"
              "total\t3\t2025-12-31T23:59:59.999Z\t2026-01-03T04:05:06.007Z\n");

    const std::string empty = (dir_ / "empty.db").string();
    ASSERT_EQ(Run({"init", "--db", empty}), 0);
    ASSERT_EQ(Run({"stats", "--db", empty}), 0) << err_;
    EXPECT_EQ(out_, "user\tvisits\toldest\tnewest\ntotal\t0\t-\t-\n");

    EXPECT_EQ(Run({"stats", "--db", (dir_ / "missing.db").string()}), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));
    EXPECT_EQ(Run({"stats", "--db", WriteFile("text.db", std::string(2048, 'x'))}), 1);
    EXPECT_EQ(Run({"import", "--db", (dir_ / "text.db").string(), "-"}, kGoodLine), 1);
}

// The schema version a file is marked with.
std::int64_t SchemaVersion(const std::string& db) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const kelo::Database database(raw);
    kelo::SchemaMarks marks;
    EXPECT_EQ(kelo::ReadSchemaMarks(database.get(), marks), SQLITE_OK);
    return marks.version;
}

// Visits of two users, out of time order, two of them at one instant.
const std::string kMixedLines =
    R"({"user":"S-b","url":"1","time":"2026-01-02T00:00:00Z","allowed":true,"categories":[3,4]}
{"user":"S-a","url":"tie first","time":"2026-01-03T04:05:06.007Z","allowed":true,"categories":[]}
{"user":"S-b","url":"3","time":"2025-12-31T23:59:59.999Z","allowed":false,"categories":[1]}
{"user":"S-a","url":"tie second","time":"2026-01-03T04:05:06.007Z","allowed":false,"categories":[9]}
)";

// A datastore of version 1 holding the visits of `lines`, stored as the
// older kelodb stored them.
void WriteFirstVersion(const std::string& db, const std::string& lines) {
    std::vector<test_support::StoredVisit> visits;
    std::istringstream in(lines);
    std::string line;
    std::string error;
    while (std::getline(in, line)) {
        kelodb::Visit visit;
        ASSERT_TRUE(kelodb::ParseVisitLine(line, visit, error)) << error;
        visits.push_back({visit.user, visit.url, visit.timeMs, visit.allowed, visit.categories});
    }
    ASSERT_TRUE(test_support::WriteFirstVersionDatastore(db, visits, error)) << error;
}

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A figure SQLite keeps about the file (page_count, freelist_count, ...).
std::int64_t Pragma(const std::string& db, const std::string& name) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const kelo::Database database(raw);
    std::int64_t value = -1;
    EXPECT_EQ(kelo::ReadInteger(database.get(), ("PRAGMA " + name).c_str(), value), SQLITE_OK);
    return value;
}

TEST_F(KelodbTest, AnOlderDatastoreIsRefusedForWritingAndUpgradedWhole) {
    WriteFirstVersion(db_, kMixedLines);
    EXPECT_EQ(SchemaVersion(db_), kelo::kFirstSchemaVersion);
    const std::vector<Row> before = Rows();
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(Run({"stats", "--db", db_}), 0) << err_;
    const std::string statsBefore = out_;

    // Nothing is stored, and the message says how to go on.
    const std::string bytes = FileBytes(db_);
    const std::vector<std::string> writes[] = {
        {"import", "--db", db_, "-"},
        {"generate", "--db", db_, "--visits", "10", "--users", "S-a"},
    };
    for (const auto& arguments : writes) {
        EXPECT_EQ(Run(arguments, kGoodLine + "\n"), 1) << arguments[0];
        EXPECT_EQ(err_, db_ + ": schema version 1 is exported as it is but no longer written: " +
                            "turn it into version 2 with \"kelodb upgrade --db " + db_ +
                            "\", then run this command again\n");
        EXPECT_TRUE(out_.empty()) << out_;
        EXPECT_EQ(FileBytes(db_), bytes) << arguments[0];
    }
    EXPECT_EQ(Rows(), before);

    ASSERT_EQ(Run({"upgrade", "--db", db_}), 0) << err_;
    EXPECT_EQ(out_,
              db_ + ": upgraded to schema version " + std::to_string(kelo::kSchemaVersion) + "\n");
    EXPECT_TRUE(err_.empty()) << err_;
    EXPECT_EQ(SchemaVersion(db_), kelo::kSchemaVersion);
    // Every visit, in its storage order, and the same figures; the old
    // table's pages given back.
    EXPECT_EQ(Rows(), before);
    ASSERT_EQ(Run({"stats", "--db", db_}), 0) << err_;
    EXPECT_EQ(out_, statsBefore);
    EXPECT_EQ(Pragma(db_, "freelist_count"), 0);

    // Later visits are stored after the older ones.
    ASSERT_EQ(Import(kGoodLine + "\n"), 0) << err_;
    std::vector<Row> after = Rows();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after.back().url, "https://example.org/a?b=1");
    after.pop_back();
    EXPECT_EQ(after, before);

    ASSERT_EQ(Run({"upgrade", "--db", db_}), 0) << err_;
    EXPECT_EQ(out_,
              db_ + ": already of schema version " + std::to_string(kelo::kSchemaVersion) + "\n");
    EXPECT_EQ(Rows().size(), 5u);

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &raw), SQLITE_OK);
    const kelo::Database database(raw);
    std::int64_t integrity = 0;
    EXPECT_EQ(kelo::ReadInteger(database.get(),
                                "SELECT integrity_check = 'ok' FROM "
                                "pragma_integrity_check",
                                integrity),
              SQLITE_OK);
    EXPECT_EQ(integrity, 1);
}

TEST_F(KelodbTest, TheWriterOpensAnOlderDatastoreOnlyOnceItIsUpgraded) {
    WriteFirstVersion(db_, kMixedLines);
    for (const kelo::OpenMode mode :
         {kelo::OpenMode::kOpenExisting, kelo::OpenMode::kOpenOrCreate}) {
        std::string error;
        EXPECT_FALSE(kelo::DatastoreWriter::Open(db_, mode, error));
        EXPECT_NE(error.find("kelodb upgrade --db " + db_), std::string::npos) << error;
    }
    ASSERT_EQ(Run({"upgrade", "--db", db_}), 0) << err_;
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Import(kGoodLine + "\n"), 0) << err_;
    EXPECT_EQ(Rows().size(), 5u);
}

TEST_F(KelodbTest, UpgradeAndCompactRefuseWhatIsNoDatastoreAndChangeNothing) {
    const std::string text(2048, 'x');
    const std::string textDb = WriteFile("text.db", text);
    // A database of another program, with a free page to give back.
    const std::string foreign = (dir_ / "foreign.db").string();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &raw), SQLITE_OK);
    kelo::Database database(raw);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE visits (x); INSERT INTO visits VALUES (1); "
                           "CREATE TABLE other (y); DROP TABLE other",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    database.reset();
    const std::string foreignBytes = FileBytes(foreign);

    for (const std::string command : {"upgrade", "compact"}) {
        EXPECT_EQ(Run({command, "--db", textDb}), 1) << command;
        EXPECT_FALSE(err_.empty());
        EXPECT_EQ(FileBytes(textDb), text);

        EXPECT_EQ(Run({command, "--db", (dir_ / "missing.db").string()}), 1) << command;
        EXPECT_NE(err_.find("no such datastore"), std::string::npos) << err_;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));

        EXPECT_EQ(Run({command, "--db", foreign}), 1) << command;
        EXPECT_NE(err_.find("not a kelo datastore"), std::string::npos) << err_;
        EXPECT_EQ(SchemaVersion(foreign), 0);
        EXPECT_EQ(FileBytes(foreign), foreignBytes) << command;
    }
}

// While it lives, SQLite's default file system has no room for a temporary
// database, the copy VACUUM writes a datastore into when it outgrows the
// cache.
class NoRoomForTemporaryDatabases {
  public:
    NoRoomForTemporaryDatabases() : real_(sqlite3_vfs_find(nullptr)), vfs_(*real_) {
        vfs_.zName = "no-room-for-temporary-databases";
        vfs_.pAppData = this;
        vfs_.xOpen = [](sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                        int* outFlags) {
            auto* self = static_cast<NoRoomForTemporaryDatabases*>(vfs->pAppData);
            if ((flags & SQLITE_OPEN_TEMP_DB) != 0) {
                ++self->refused_;
                file->pMethods = nullptr;
                return SQLITE_FULL;
            }
            return self->real_->xOpen(self->real_, name, file, flags, outFlags);
        };
        sqlite3_vfs_register(&vfs_, 1);
    }
    NoRoomForTemporaryDatabases(const NoRoomForTemporaryDatabases&) = delete;
    NoRoomForTemporaryDatabases& operator=(const NoRoomForTemporaryDatabases&) = delete;
    ~NoRoomForTemporaryDatabases() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }

    int Refused() const { return refused_; }

  private:
    sqlite3_vfs* real_;
    sqlite3_vfs vfs_;
    int refused_ = 0;
};

// Visits of a few users in arrival order, with long URLs: some megabytes,
// enough for VACUUM's copy to need a file of its own.
std::string ManyLines(int count) {
    const std::string query(500, 'q');
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += R"({"user":"S-)" + std::to_string(i % 5) + R"(","url":"https://site-)" +
                 std::to_string(i % 97) + ".example/" + std::to_string(i) + "?" + query +
                 R"(","time":"2026-01-)" + (i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) +
                 R"(T10:00:00Z","allowed":true,"categories":[42,7]})" + "\n";
    }
    return lines;
}

TEST_F(KelodbTest, AnUpgradeStandsWhenTheFileCannotBeCompacted) {
    WriteFirstVersion(db_, ManyLines(10'000));
    const std::vector<Row> before = Rows();
    ASSERT_EQ(before.size(), 10'000u);
    int refused = 0;
    {
        const NoRoomForTemporaryDatabases full;
        ASSERT_EQ(Run({"upgrade", "--db", db_}), 0) << err_;
        refused = full.Refused();
    }
    ASSERT_GT(refused, 0) << "VACUUM never needed its temporary database";
    EXPECT_EQ(out_,
              db_ + ": upgraded to schema version " + std::to_string(kelo::kSchemaVersion) + "\n");
    EXPECT_EQ(err_, db_ + ": database or disk is full\n" + db_ +
                        ": upgraded but not compacted: the older version's space stays in the "
                        "file until \"kelodb compact --db " +
                        db_ + "\" succeeds (it needs free room about twice the file's size)\n");
    EXPECT_EQ(SchemaVersion(db_), kelo::kSchemaVersion);
    EXPECT_EQ(Rows(), before);
    const std::int64_t freePages = Pragma(db_, "freelist_count");
    EXPECT_GT(freePages, 0);

    // The command it names gives the space back.
    const std::int64_t pages = Pragma(db_, "page_count");
    ASSERT_EQ(Run({"compact", "--db", db_}), 0) << err_;
    EXPECT_EQ(out_, db_ + ": compacted\n");
    EXPECT_EQ(Pragma(db_, "freelist_count"), 0);
    EXPECT_LE(Pragma(db_, "page_count"), pages - freePages);
    EXPECT_EQ(Rows(), before);
}

// kelodb's list of the product's category numbers is the program's table, in
// its order: both are written on their own, so a slip in either fails here.
TEST(CategoryNumbersTest, AreTheNumbersOfTheProgramsTable) {
    ASSERT_EQ(kelodb::kListedCategories.size(), std::size(kCategoryTable));
    for (std::size_t i = 0; i < std::size(kCategoryTable); ++i) {
        EXPECT_EQ(kelodb::kListedCategories[i], kCategoryTable[i].number) << i;
    }
}

class GenerateTest : public KelodbTest {
  protected:
    std::vector<Row> Generate(const std::string& name, const kelodb::GenerateOptions& options) {
        const std::string db = (dir_ / name).string();
        std::string error;
        auto writer = kelo::DatastoreWriter::Open(db, kelo::OpenMode::kCreateNew, error);
        EXPECT_TRUE(writer) << error;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(kelodb::GenerateVisits(*writer, options, out, err), 0) << err.str();
        writer.reset();
        return Rows(db);
    }

    kelodb::GenerateOptions Options() const {
        kelodb::GenerateOptions options;
        options.visits = 20'000;
        options.users = {"S-1-22-1-1000", "S-1-22-1-1001", "S-1-5-21-9-500"};
        options.days = 30;
        options.seed = 11;
        options.endMs = kEndMs;
        return options;
    }

    static constexpr std::int64_t kEndMs = 1'772'841'600'000;  // 2026-03-07T00:00:00Z
};

TEST_F(GenerateTest, TheSameSeedGivesTheSameVisits) {
    const std::vector<Row> first = Generate("a.db", Options());
    ASSERT_EQ(first.size(), 20'000u);
    EXPECT_EQ(Generate("b.db", Options()), first);
    kelodb::GenerateOptions other = Options();
    other.seed = 12;
    EXPECT_NE(Generate("c.db", other), first);
}

TEST_F(GenerateTest, VisitsLookLikeALog) {
    const kelodb::GenerateOptions options = Options();
    const std::vector<Row> rows = Generate("a.db", options);
    ASSERT_EQ(rows.size(), options.visits);
    std::map<std::string, std::size_t> perUser;
    std::size_t allowed = 0;
    std::size_t withQuery = 0;
    std::size_t unlisted = 0;
    std::map<std::size_t, std::size_t> categoryCounts;
    std::map<std::string, std::int64_t> previous;
    for (const Row& row : rows) {
        ++perUser[row.user];
        // Inside the window, each user's stored in time order.
        EXPECT_GE(row.timeMs, kEndMs - options.days * 86'400'000LL);
        EXPECT_LT(row.timeMs, kEndMs);
        EXPECT_GE(row.timeMs, previous[row.user]);
        previous[row.user] = row.timeMs;
        EXPECT_TRUE(row.url.starts_with("https://") || row.url.starts_with("http://")) << row.url;
        withQuery += row.url.find('?') != std::string::npos ? 1 : 0;
        allowed += row.allowed == 1 ? 1 : 0;
        std::vector<std::int32_t> categories;
        ASSERT_TRUE(kelo::DecodeCategories(row.categories, categories)) << row.categories;
        ++categoryCounts[categories.size()];
        for (const std::int32_t number : categories) {
            unlisted += std::find(std::begin(kelodb::kListedCategories),
                                  std::end(kelodb::kListedCategories),
                                  number) == std::end(kelodb::kListedCategories);
        }
    }
    EXPECT_EQ(perUser.size(), 3u);
    for (const auto& [user, count] : perUser) {
        EXPECT_GT(count, 1000u) << user;
    }
    EXPECT_GT(allowed, rows.size() * 8 / 10);
    EXPECT_LT(allowed, rows.size());
    EXPECT_GT(withQuery, rows.size() / 5);
    EXPECT_GT(unlisted, 0u);
    EXPECT_LT(unlisted, rows.size() / 10);
    EXPECT_GT(categoryCounts.rbegin()->first, 2u);
    EXPECT_LE(categoryCounts.rbegin()->first, 6u);
    EXPECT_GT(categoryCounts[1], categoryCounts[4]);
}

TEST_F(KelodbTest, GenerateFromTheCommandLine) {
    ASSERT_EQ(Run({"generate", "--db", db_, "--visits", "500", "--users", "S-x,S-y,S-x", "--days",
                   "3", "--seed", "5"}),
              0)
        << err_;
    EXPECT_EQ(out_, "500 visits generated for 2 users\n");
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 500u);
    const std::int64_t today = kelodb::StartOfTodayUtcMs();
    for (const Row& row : rows) {
        EXPECT_TRUE(row.user == "S-x" || row.user == "S-y");
        EXPECT_GE(row.timeMs, today - 3 * 86'400'000LL);
        EXPECT_LT(row.timeMs, today + 86'400'000LL);  // today may have begun meanwhile
    }
    // A second run adds to the datastore.
    ASSERT_EQ(Run({"generate", "--db", db_, "--visits", "10", "--users", "S-z"}), 0) << err_;
    EXPECT_EQ(Rows().size(), 510u);
}

TEST_F(KelodbTest, GenerateDefaultsToTheMachinesProfiles) {
    ASSERT_EQ(Run({"generate", "--db", db_, "--visits", "200"}), 0) << err_;
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 200u);
    const std::vector<std::string> profiles = kelodb::MachineUsers();
    ASSERT_FALSE(profiles.empty());
    for (const Row& row : rows) {
        EXPECT_NE(std::find(profiles.begin(), profiles.end(), row.user), profiles.end())
            << row.user;
    }
}

}  // namespace
