#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "platform/UniqueHandle.h"

namespace kelo {

using Database = platform::UniqueHandle<sqlite3*, sqlite3_close_v2>;
using Statement = platform::UniqueHandle<sqlite3_stmt*, sqlite3_finalize>;

// Prepares one statement; empty with `status` set on failure.
inline Statement Prepare(sqlite3* database, std::string_view sql, int& status) {
    sqlite3_stmt* statement = nullptr;
    status = sqlite3_prepare_v3(database, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    return Statement(statement);
}

// The connection's message for its last failure.
inline std::string SqliteError(sqlite3* database) {
    return database != nullptr ? sqlite3_errmsg(database) : "out of memory";
}

// Whether `status` is SQLITE_OK; if not, the connection's message in `error`.
inline bool Succeeded(sqlite3* database, int status, std::string& error) {
    if (status != SQLITE_OK) {
        error = SqliteError(database);
        return false;
    }
    return true;
}

// Runs statements that give no rows; false with the message in `error`.
inline bool Execute(sqlite3* database, const char* sql, std::string& error) {
    return Succeeded(database, sqlite3_exec(database, sql, nullptr, nullptr, nullptr), error);
}

// Resets a statement after use so that it holds no read lock.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    ~StatementUse() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

  private:
    sqlite3_stmt* statement_;
};

}  // namespace kelo
