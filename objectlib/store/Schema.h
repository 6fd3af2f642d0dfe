#pragma once

#include <cstdint>

namespace kelo {

// A datastore is a SQLite file (WAL journal) marked with this application id
// and schema version; anything else is refused rather than guessed at.
inline constexpr std::int32_t kApplicationId = 0x4B454C4F;  // "KELO"
inline constexpr std::int32_t kSchemaVersion = 2;
// Version 1 kept visits in the order they arrived, with an index by user and
// time; it is still read as it is, never written: `kelodb upgrade` turns it
// into the current version.
inline constexpr std::int32_t kFirstSchemaVersion = 1;

// Users by SID text; visits with their time in milliseconds since 1970 UTC,
// allowed 0 or 1, the URL as UTF-8 text (any characters, NULs included) and
// the categories as decimal numbers joined by commas, in their order.
//
// The visits are clustered by their key (user, time, storage order): one
// user's visits lie together on consecutive pages in the order every query
// reads them, so a query reads each page at most once, whatever the number of
// users. `seq` counts every visit ever stored; its next value is kept in
// `next_seq` and written by the transaction that uses it.
inline constexpr char kUsersSql[] = R"sql(
CREATE TABLE users (
    id  INTEGER PRIMARY KEY,
    sid TEXT NOT NULL UNIQUE
) STRICT;
)sql";
inline constexpr char kVisitsSql[] = R"sql(
CREATE TABLE visits (
    user_id    INTEGER NOT NULL REFERENCES users (id),
    time_ms    INTEGER NOT NULL,
    seq        INTEGER NOT NULL,
    allowed    INTEGER NOT NULL CHECK (allowed IN (0, 1)),
    url        TEXT NOT NULL,
    categories TEXT NOT NULL,
    PRIMARY KEY (user_id, time_ms, seq)
) STRICT, WITHOUT ROWID;
CREATE TABLE next_seq (value INTEGER NOT NULL) STRICT;
)sql";

// Version 1's visits, as the older code made them: what the upgrade moves
// away, and how the tests make an old file.
inline constexpr char kFirstVisitsSql[] = R"sql(
CREATE TABLE visits (
    id         INTEGER PRIMARY KEY,
    user_id    INTEGER NOT NULL REFERENCES users (id),
    time_ms    INTEGER NOT NULL,
    allowed    INTEGER NOT NULL CHECK (allowed IN (0, 1)),
    url        TEXT NOT NULL,
    categories TEXT NOT NULL
) STRICT;
CREATE INDEX visits_by_user_time ON visits (user_id, time_ms);
)sql";

}  // namespace kelo
