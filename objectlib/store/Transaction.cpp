#include "objectlib/store/Transaction.h"

namespace kelo {

int Transaction::Begin(Kind kind) {
    const int status = sqlite3_exec(database_, kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN",
                                    nullptr, nullptr, nullptr);
    if (status == SQLITE_OK) {
        open_ = true;
    }
    return status;
}

int Transaction::Commit() {
    const int status = sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr);
    if (status == SQLITE_OK) {
        open_ = false;
    }
    return status;
}

void Transaction::Rollback() noexcept {
    if (!open_) {
        return;
    }
    open_ = false;
    // Some failures (a full disk, an I/O error, memory) have rolled the
    // transaction back already.
    if (sqlite3_get_autocommit(database_) == 0) {
        sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace kelo
