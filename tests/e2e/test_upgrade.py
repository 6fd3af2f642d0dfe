"""A datastore of the first schema version, as older kelodb made it: the
program exports it as it is, kelodb keeps adding to it in that version, and
`kelodb upgrade` turns it into the current version with every visit kept, the
report the same byte for byte."""

import sqlite3
import unittest
from datetime import datetime, timedelta, timezone

from harness import TempDirTestCase, kelodb, native_path, ostrelin, read_report, visit_line

FIRST_VERSION_SCHEMA = """
PRAGMA journal_mode = WAL;
PRAGMA application_id = 1262832719;
PRAGMA user_version = 1;
CREATE TABLE users (id INTEGER PRIMARY KEY, sid TEXT NOT NULL UNIQUE) STRICT;
CREATE TABLE visits (
    id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users (id),
    time_ms INTEGER NOT NULL, allowed INTEGER NOT NULL CHECK (allowed IN (0, 1)),
    url TEXT NOT NULL, categories TEXT NOT NULL) STRICT;
CREATE INDEX visits_by_user_time ON visits (user_id, time_ms);
"""
USERS = ["S-1-22-1-1000", "S-1-22-1-0", "S-1-5-21-1-2-3-500"]


class UpgradeTest(TempDirTestCase):
    def setUp(self):
        super().setUp()
        self.datastore = self.path("old.db")
        now = datetime.now(timezone.utc).replace(microsecond=0)
        self.tie = now - timedelta(days=2)
        with sqlite3.connect(self.datastore) as database:
            database.executescript(FIRST_VERSION_SCHEMA)
            database.executemany("INSERT INTO users (sid) VALUES (?)", [(u,) for u in USERS])
            # In arrival order: users mixed, times out of order, ties.
            rows = []
            for i in range(300):
                moment = now - timedelta(hours=(i * 37) % 500)
                rows.append((1 + i % 3, int(moment.timestamp() * 1000), i % 2,
                             'https://old.example/%d?"a",b' % i, "42,%d" % (i % 7)))
            for i in range(3):
                rows.append((2, int(self.tie.timestamp() * 1000), 1, "https://tie/%d" % i, ""))
            database.executemany("INSERT INTO visits (user_id, time_ms, allowed, url, categories)"
                                 " VALUES (?, ?, ?, ?, ?)", rows)
        self.stored = len(rows)

    def export(self, name):
        target = self.path(name)
        result = ostrelin(["-a", "-o:" + native_path(target)], self.datastore)
        self.assertEqual(result.code, 0, result.stdout + result.stderr)
        with open(target, "rb") as report:
            return report.read()

    def version_and_count(self):
        with sqlite3.connect(self.datastore) as database:
            self.assertEqual(database.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
            return (database.execute("PRAGMA user_version").fetchone()[0],
                    database.execute("SELECT count(*) FROM visits").fetchone()[0])

    def test_an_older_datastore_is_read_written_and_upgraded_whole(self):
        before = self.export("before.csv")
        rows = read_report(self.path("before.csv"))
        self.assertEqual(len(rows), self.stored)
        ties = [row[2] for row in rows if row[2].startswith("https://tie/")]
        self.assertEqual(ties, ["https://tie/0", "https://tie/1", "https://tie/2"])

        line = visit_line(USERS[0], "https://added.example/", self.tie, True, [42]) + "\n"
        result = kelodb(["import", "-"], self.datastore, stdin=line.encode("utf-8"))
        self.assertEqual(result.code, 0, result.stderr)
        self.assertEqual(self.version_and_count(), (1, self.stored + 1))
        added = self.export("added.csv")
        self.assertEqual(len(read_report(self.path("added.csv"))), self.stored + 1)

        result = kelodb(["upgrade"], self.datastore)
        self.assertEqual(result.code, 0, result.stderr)
        self.assertIn("upgraded to schema version 2", result.stdout)
        self.assertEqual(self.version_and_count(), (2, self.stored + 1))
        self.assertEqual(self.export("upgraded.csv"), added)
        self.assertNotEqual(before, added)

        result = kelodb(["upgrade"], self.datastore)
        self.assertEqual((result.code, result.stdout.strip().endswith("already of schema version 2")),
                         (0, True), result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
