#include "objectlib/store/Writer.h"

#include <system_error>

#include "objectlib/store/CategoryText.h"
#include "objectlib/store/Location.h"
#include "objectlib/store/SchemaMarks.h"

namespace kelo {
namespace {

constexpr int kBusyTimeoutMs = 10'000;

constexpr char kCountObjectsSql[] = "SELECT count(*) FROM sqlite_schema";

// Makes an empty file a datastore of the current version; `marks` says what
// the file is then. Decided inside one write transaction so two writers
// cannot both create the tables.
bool EnsureSchema(sqlite3* database, SchemaMarks& marks, std::string& error) {
    std::int64_t objects = 0;
    if (!Succeeded(database, ReadSchemaMarks(database, marks), error)) {
        return false;
    }
    if (marks.IsUnmarked() &&
        !Succeeded(database, ReadInteger(database, kCountObjectsSql, objects), error)) {
        return false;
    }
    if (marks.IsUnmarked() && objects == 0) {
        // The journal mode cannot change inside a transaction; WAL lets the
        // export read a consistent snapshot while an import goes on.
        if (!Execute(database, "PRAGMA journal_mode = WAL", error)) {
            return false;
        }
        Transaction transaction(database);
        if (!Succeeded(database, transaction.Begin(Transaction::Kind::kWrite), error) ||
            !Succeeded(database, ReadInteger(database, kCountObjectsSql, objects), error)) {
            return false;
        }
        if (objects == 0 &&
            (!Execute(database, kUsersSql, error) || !Execute(database, kVisitsSql, error) ||
             !Execute(database, "INSERT INTO next_seq (value) VALUES (1)", error) ||
             !Execute(database, MarkSchemaSql().c_str(), error))) {
            return false;
        }
        if (!Succeeded(database, transaction.Commit(), error)) {
            return false;
        }
    }
    return Succeeded(database, ReadSchemaMarks(database, marks), error);
}

// Why a file that is no datastore of the current version is not written;
// empty when it is one.
std::string Refusal(const SchemaMarks& marks, const std::string& name) {
    if (marks.applicationId != kApplicationId) {
        return "not a kelo datastore";
    }
    if (!marks.IsDatastore()) {
        return "unknown datastore schema version " + std::to_string(marks.version) +
               " (this tool knows " + std::to_string(kFirstSchemaVersion) + " to " +
               std::to_string(kSchemaVersion) + ")";
    }
    if (marks.version < kSchemaVersion) {
        return "schema version " + std::to_string(marks.version) +
               " is exported as it is but no longer written: turn it into version " +
               std::to_string(kSchemaVersion) + " with \"kelodb upgrade --db " + name +
               "\", then run this command again";
    }
    return {};
}

}  // namespace

std::unique_ptr<DatastoreWriter> DatastoreWriter::Open(const std::filesystem::path& path,
                                                       OpenMode mode, std::string& error) {
    const std::string name = PathToUtf8(path);
    std::error_code ignored;
    const bool exists = std::filesystem::exists(path, ignored);
    if (mode == OpenMode::kCreateNew && exists) {
        error = name + ": already exists";
        return nullptr;
    }
    if (mode == OpenMode::kOpenExisting && !exists) {
        error = name + ": no such datastore (create one with kelodb init)";
        return nullptr;
    }
    if (!exists && path.has_parent_path()) {
        // A new datastore may be the first file of its folder (the product's
        // default location, say).
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    sqlite3* raw = nullptr;
    const int status =
        sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database database(raw);
    if (status != SQLITE_OK) {
        error = name + ": " + SqliteError(database.get());
        return nullptr;
    }
    sqlite3_busy_timeout(database.get(), kBusyTimeoutMs);
    std::string why;
    SchemaMarks marks;
    if (EnsureSchema(database.get(), marks, why)) {
        why = Refusal(marks, name);
    }
    if (!why.empty() ||
        !Execute(database.get(), "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32768", why)) {
        error = name + ": " + why;
        return nullptr;
    }
    std::unique_ptr<DatastoreWriter> writer(new DatastoreWriter(std::move(database)));
    if (!writer->PrepareStatements(why)) {
        error = name + ": " + why;
        return nullptr;
    }
    return writer;
}

bool DatastoreWriter::PrepareStatements(std::string& error) {
    int status = SQLITE_OK;
    findUser_ = Prepare(database_.get(), "SELECT id FROM users WHERE sid = ?1", status);
    if (status == SQLITE_OK) {
        addUser_ = Prepare(database_.get(), "INSERT INTO users (sid) VALUES (?1)", status);
    }
    if (status == SQLITE_OK) {
        addVisit_ = Prepare(database_.get(),
                            "INSERT INTO visits (user_id, time_ms, allowed, url, categories, seq) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                            status);
    }
    if (status == SQLITE_OK) {
        readSeq_ = Prepare(database_.get(), "SELECT value FROM next_seq", status);
    }
    if (status == SQLITE_OK) {
        writeSeq_ = Prepare(database_.get(), "UPDATE next_seq SET value = ?1", status);
    }
    return Succeeded(database_.get(), status, error);
}

bool DatastoreWriter::Begin(std::string& error) {
    if (!Succeeded(database_.get(), transaction_.Begin(Transaction::Kind::kWrite), error)) {
        return false;
    }
    // Read inside the write transaction: no other writer can take the same
    // numbers.
    StatementUse use(readSeq_.get());
    if (sqlite3_step(readSeq_.get()) != SQLITE_ROW) {
        error = SqliteError(database_.get());
        Rollback();
        return false;
    }
    nextSeq_ = sqlite3_column_int64(readSeq_.get(), 0);
    return true;
}

bool DatastoreWriter::Commit(std::string& error) {
    if (transaction_.IsOpen()) {
        StatementUse use(writeSeq_.get());
        sqlite3_bind_int64(writeSeq_.get(), 1, nextSeq_);
        if (sqlite3_step(writeSeq_.get()) != SQLITE_DONE) {
            error = SqliteError(database_.get());
            Rollback();
            return false;
        }
    }
    if (!Succeeded(database_.get(), transaction_.Commit(), error)) {
        Rollback();
        return false;
    }
    return true;
}

void DatastoreWriter::Rollback() {
    // The ids of users added in the transaction go with it.
    userIds_.clear();
    transaction_.Rollback();
}

bool DatastoreWriter::UserId(std::string_view user, std::int64_t& id, std::string& error) {
    if (const auto found = userIds_.find(user); found != userIds_.end()) {
        id = found->second;
        return true;
    }
    {
        StatementUse use(findUser_.get());
        sqlite3_bind_text(findUser_.get(), 1, user.data(), static_cast<int>(user.size()),
                          SQLITE_STATIC);
        const int step = sqlite3_step(findUser_.get());
        if (step == SQLITE_ROW) {
            id = sqlite3_column_int64(findUser_.get(), 0);
            userIds_.emplace(user, id);
            return true;
        }
        if (step != SQLITE_DONE) {
            error = SqliteError(database_.get());
            return false;
        }
    }
    StatementUse use(addUser_.get());
    sqlite3_bind_text(addUser_.get(), 1, user.data(), static_cast<int>(user.size()), SQLITE_STATIC);
    if (sqlite3_step(addUser_.get()) != SQLITE_DONE) {
        error = SqliteError(database_.get());
        return false;
    }
    id = sqlite3_last_insert_rowid(database_.get());
    userIds_.emplace(user, id);
    return true;
}

bool DatastoreWriter::Add(std::string_view user, std::string_view url, std::int64_t timeMs,
                          bool allowed, std::span<const std::int32_t> categories,
                          std::string& error) {
    std::int64_t userId = 0;
    if (!UserId(user, userId, error)) {
        return false;
    }
    const std::string categoryText = EncodeCategories(categories);
    sqlite3_stmt* statement = addVisit_.get();
    StatementUse use(statement);
    sqlite3_bind_int64(statement, 1, userId);
    sqlite3_bind_int64(statement, 2, timeMs);
    sqlite3_bind_int(statement, 3, allowed ? 1 : 0);
    // Lengths given explicitly: a URL may hold NUL characters.
    sqlite3_bind_text64(statement, 4, url.data(), url.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_text64(statement, 5, categoryText.data(), categoryText.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
    sqlite3_bind_int64(statement, 6, nextSeq_);
    if (sqlite3_step(statement) != SQLITE_DONE) {
        error = SqliteError(database_.get());
        return false;
    }
    ++nextSeq_;
    return true;
}

}  // namespace kelo
