#include "objectlib/store/Upgrade.h"

#include <system_error>

#include "objectlib/store/Location.h"
#include "objectlib/store/SchemaMarks.h"
#include "objectlib/store/Sqlite.h"

namespace kelo {
namespace {

constexpr int kBusyTimeoutMs = 10'000;

// Version 1's row id is its storage order: it becomes the sequence number, so
// visits of the same time keep their order. Filling the new table in its key
// order packs its pages full.
constexpr char kMoveVisitsSql[] = R"sql(
ALTER TABLE visits RENAME TO visits_version_1;
DROP INDEX visits_by_user_time;
)sql";
constexpr char kCopyVisitsSql[] = R"sql(
INSERT INTO visits (user_id, time_ms, seq, allowed, url, categories)
    SELECT user_id, time_ms, id, allowed, url, categories FROM visits_version_1
    ORDER BY user_id, time_ms, id;
INSERT INTO next_seq (value) SELECT coalesce(max(id), 0) + 1 FROM visits_version_1;
)sql";
constexpr char kSameCountSql[] =
    "SELECT (SELECT count(*) FROM visits) = (SELECT count(*) FROM visits_version_1)";

class Upgrader {
  public:
    explicit Upgrader(sqlite3* database) : database_(database) {}
    Upgrader(const Upgrader&) = delete;
    Upgrader& operator=(const Upgrader&) = delete;
    ~Upgrader() {
        if (inTransaction_) {
            sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    bool Run(const char* sql) {
        if (sqlite3_exec(database_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(database_);
            return false;
        }
        return true;
    }

    bool Upgrade(UpgradeOutcome& outcome) {
        if (!Run("BEGIN IMMEDIATE")) {
            return false;
        }
        inTransaction_ = true;
        // Read under the write lock: another upgrade may have just finished.
        SchemaMarks marks;
        if (ReadSchemaMarks(database_, marks) != SQLITE_OK) {
            error_ = sqlite3_errmsg(database_);
            return false;
        }
        if (!marks.IsDatastore()) {
            error_ = "not a kelo datastore of a version this tool knows";
            return false;
        }
        if (marks.IsClustered()) {
            outcome = UpgradeOutcome::kAlreadyCurrent;
            return true;
        }
        std::int64_t same = 0;
        if (!Run(kMoveVisitsSql) || !Run(kVisitsSql) || !Run(kCopyVisitsSql)) {
            return false;
        }
        if (const int status = ReadInteger(database_, kSameCountSql, same); status != SQLITE_OK) {
            error_ = sqlite3_errmsg(database_);
            return false;
        }
        if (same != 1) {
            error_ = "the visits copied differ from those stored";
            return false;
        }
        if (!Run("DROP TABLE visits_version_1") || !Run(MarkSchemaSql().c_str()) ||
            !Run("COMMIT")) {
            return false;
        }
        inTransaction_ = false;
        outcome = UpgradeOutcome::kUpgraded;
        return true;
    }

    const std::string& Error() const { return error_; }

  private:
    sqlite3* database_;
    bool inTransaction_ = false;
    std::string error_;
};

}  // namespace

bool UpgradeDatastore(const std::filesystem::path& path, UpgradeOutcome& outcome,
                      std::string& error) {
    const std::string name = PathToUtf8(path);
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        error = name + ": no such datastore";
        return false;
    }
    sqlite3* raw = nullptr;
    const int status = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const Database database(raw);
    if (status != SQLITE_OK) {
        error = name + ": " + (database ? sqlite3_errmsg(database.get()) : "out of memory");
        return false;
    }
    sqlite3_busy_timeout(database.get(), kBusyTimeoutMs);
    Upgrader upgrader(database.get());
    if (!upgrader.Upgrade(outcome)) {
        error = name + ": " + upgrader.Error();
        return false;
    }
    return true;
}

}  // namespace kelo
