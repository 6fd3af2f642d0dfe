#pragma once

// A datastore of schema version 1, written as the older kelodb wrote it: the
// tests of what reads and upgrades one make theirs with it, now that kelodb
// writes only the current version.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "objectlib/store/Sqlite.h"
#include "objectlib/store/Transaction.h"

namespace test_support {

// One visit as the tests store it (UTF-8) and read it back.
struct StoredVisit {
    std::string user;
    std::string url;
    std::int64_t timeMs = 0;
    bool allowed = true;
    std::vector<std::int32_t> categories;
};

// Visits added inside one write transaction, as a live writer adds them; each
// failure comes with SQLite's message in `error`.
class FirstVersionWriter {
  public:
    // Opens the file, making an empty datastore of version 1 when it has no
    // tables yet.
    bool Open(const std::filesystem::path& path, std::string& error);
    bool Begin(std::string& error);
    bool Add(const StoredVisit& visit, std::string& error);
    bool Commit(std::string& error);

  private:
    kelo::Database database_;
    kelo::Statement addUser_;
    kelo::Statement addVisit_;
    // Last, so that it rolls back before the connection goes.
    std::optional<kelo::Transaction> transaction_;
};

// A new datastore of version 1 at `path` holding `visits`, stored in this
// order; SQLite's message on failure.
bool WriteFirstVersionDatastore(const std::filesystem::path& path,
                                std::span<const StoredVisit> visits, std::string& error);

}  // namespace test_support
