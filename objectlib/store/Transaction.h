#pragma once

#include <sqlite3.h>

namespace kelo {

// One SQLite transaction on a connection: begun by Begin, kept by Commit, and
// rolled back on every other path (a failed step, an early return, an
// exception) when the guard goes or Rollback is called.
class Transaction {
  public:
    enum class Kind {
        // BEGIN: the first read fixes the snapshot every later read sees.
        kRead,
        // BEGIN IMMEDIATE: the write lock at once, so that no other writer
        // comes between what the transaction reads and what it writes.
        kWrite,
    };

    explicit Transaction(sqlite3* database) noexcept : database_(database) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() { Rollback(); }

    // SQLITE_OK, or the code of the failure with the connection's message.
    int Begin(Kind kind);
    // SQLITE_OK, or the code of the failure. A transaction that did not
    // commit is still rolled back by the guard, after the caller has read the
    // connection's message.
    int Commit();
    // Stores nothing of the transaction; does nothing when none is open.
    void Rollback() noexcept;

    bool IsOpen() const { return open_; }

  private:
    sqlite3* database_;
    bool open_ = false;
};

}  // namespace kelo
