#include "objectlib/store/Upgrade.h"

#include <system_error>

#include "objectlib/store/Location.h"
#include "objectlib/store/SchemaMarks.h"
#include "objectlib/store/Sqlite.h"
#include "objectlib/store/Transaction.h"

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

constexpr char kUnknownFile[] = "not a kelo datastore of a version this tool knows";

// An existing datastore of a version this code reads, opened for writing.
Database OpenDatastore(const std::filesystem::path& path, const std::string& name,
                       std::string& error) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        error = "no such datastore";
        return Database();
    }
    sqlite3* raw = nullptr;
    const int status = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Database database(raw);
    if (!Succeeded(database.get(), status, error)) {
        return Database();
    }
    sqlite3_busy_timeout(database.get(), kBusyTimeoutMs);
    SchemaMarks marks;
    if (!Succeeded(database.get(), ReadSchemaMarks(database.get(), marks), error)) {
        return Database();
    }
    if (!marks.IsDatastore()) {
        error = kUnknownFile;
        return Database();
    }
    return database;
}

bool Upgrade(sqlite3* database, UpgradeOutcome& outcome, std::string& error) {
    Transaction transaction(database);
    if (!Succeeded(database, transaction.Begin(Transaction::Kind::kWrite), error)) {
        return false;
    }
    // Read under the write lock: another upgrade may have just finished.
    SchemaMarks marks;
    if (!Succeeded(database, ReadSchemaMarks(database, marks), error)) {
        return false;
    }
    if (!marks.IsDatastore()) {
        error = kUnknownFile;
        return false;
    }
    if (marks.IsClustered()) {
        outcome = UpgradeOutcome::kAlreadyCurrent;
        return true;
    }
    std::int64_t same = 0;
    if (!Execute(database, kMoveVisitsSql, error) || !Execute(database, kVisitsSql, error) ||
        !Execute(database, kCopyVisitsSql, error) ||
        !Succeeded(database, ReadInteger(database, kSameCountSql, same), error)) {
        return false;
    }
    if (same != 1) {
        error = "the visits copied differ from those stored";
        return false;
    }
    if (!Execute(database, "DROP TABLE visits_version_1", error) ||
        !Execute(database, MarkSchemaSql().c_str(), error) ||
        !Succeeded(database, transaction.Commit(), error)) {
        return false;
    }
    outcome = UpgradeOutcome::kUpgraded;
    return true;
}

}  // namespace

bool UpgradeDatastore(const std::filesystem::path& path, UpgradeOutcome& outcome,
                      std::string& error) {
    const std::string name = PathToUtf8(path);
    std::string why;
    const Database database = OpenDatastore(path, name, why);
    if (!database || !Upgrade(database.get(), outcome, why)) {
        error = name + ": " + why;
        return false;
    }
    // The old table's pages are free once it is dropped, but stay in the
    // file until it is rewritten. The upgrade stands whatever happens here.
    if (outcome == UpgradeOutcome::kUpgraded && !Execute(database.get(), "VACUUM", why)) {
        outcome = UpgradeOutcome::kUpgradedNotCompacted;
        error = name + ": " + why;
    }
    return true;
}

bool CompactDatastore(const std::filesystem::path& path, std::string& error) {
    const std::string name = PathToUtf8(path);
    std::string why;
    const Database database = OpenDatastore(path, name, why);
    if (!database || !Execute(database.get(), "VACUUM", why)) {
        error = name + ": " + why;
        return false;
    }
    return true;
}

}  // namespace kelo
