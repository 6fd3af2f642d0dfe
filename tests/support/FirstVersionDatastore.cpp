#include "tests/support/FirstVersionDatastore.h"

#include "objectlib/store/CategoryText.h"
#include "objectlib/store/Location.h"
#include "objectlib/store/Schema.h"
#include "objectlib/store/SchemaMarks.h"

namespace test_support {

bool FirstVersionWriter::Open(const std::filesystem::path& path, std::string& error) {
    transaction_.reset();
    addUser_.reset();
    addVisit_.reset();
    sqlite3* raw = nullptr;
    int status = sqlite3_open_v2(kelo::PathToUtf8(path).c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    database_ = kelo::Database(raw);
    sqlite3* database = database_.get();
    if (!kelo::Succeeded(database, status, error)) {
        return false;
    }
    sqlite3_busy_timeout(database, 10'000);
    std::int64_t objects = 0;
    if (!kelo::Succeeded(database,
                         kelo::ReadInteger(database, "SELECT count(*) FROM sqlite_schema", objects),
                         error)) {
        return false;
    }
    if (objects == 0 &&
        (!kelo::Execute(database, "PRAGMA journal_mode = WAL", error) ||
         !kelo::Execute(database, kelo::kUsersSql, error) ||
         !kelo::Execute(database, kelo::kFirstVisitsSql, error) ||
         !kelo::Execute(database, kelo::MarkSchemaSql(kelo::kFirstSchemaVersion).c_str(), error))) {
        return false;
    }
    addUser_ = kelo::Prepare(database, "INSERT OR IGNORE INTO users (sid) VALUES (?1)", status);
    if (status == SQLITE_OK) {
        addVisit_ = kelo::Prepare(database,
                                  "INSERT INTO visits (user_id, time_ms, allowed, url, categories) "
                                  "VALUES ((SELECT id FROM users WHERE sid = ?1), ?2, ?3, ?4, ?5)",
                                  status);
    }
    return kelo::Succeeded(database, status, error);
}

bool FirstVersionWriter::Begin(std::string& error) {
    transaction_.emplace(database_.get());
    return kelo::Succeeded(database_.get(), transaction_->Begin(kelo::Transaction::Kind::kWrite),
                           error);
}

bool FirstVersionWriter::Add(const StoredVisit& visit, std::string& error) {
    const std::string categories = kelo::EncodeCategories(visit.categories);
    const kelo::StatementUse userUse(addUser_.get());
    const kelo::StatementUse visitUse(addVisit_.get());
    sqlite3_bind_text64(addUser_.get(), 1, visit.user.data(), visit.user.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
    sqlite3_bind_text64(addVisit_.get(), 1, visit.user.data(), visit.user.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
    sqlite3_bind_int64(addVisit_.get(), 2, visit.timeMs);
    sqlite3_bind_int(addVisit_.get(), 3, visit.allowed ? 1 : 0);
    sqlite3_bind_text64(addVisit_.get(), 4, visit.url.data(), visit.url.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
    sqlite3_bind_text64(addVisit_.get(), 5, categories.data(), categories.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
    if (sqlite3_step(addUser_.get()) != SQLITE_DONE ||
        sqlite3_step(addVisit_.get()) != SQLITE_DONE) {
        error = kelo::SqliteError(database_.get());
        return false;
    }
    return true;
}

bool FirstVersionWriter::Commit(std::string& error) {
    if (!transaction_) {
        error = "no transaction begun";
        return false;
    }
    return kelo::Succeeded(database_.get(), transaction_->Commit(), error);
}

bool WriteFirstVersionDatastore(const std::filesystem::path& path,
                                std::span<const StoredVisit> visits, std::string& error) {
    FirstVersionWriter writer;
    if (!writer.Open(path, error) || !writer.Begin(error)) {
        return false;
    }
    for (const StoredVisit& visit : visits) {
        if (!writer.Add(visit, error)) {
            return false;
        }
    }
    return writer.Commit(error);
}

}  // namespace test_support
