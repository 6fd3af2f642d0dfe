"""A datastore of the first schema version, as older kelodb made it: the
program exports it as it is, kelodb refuses to add to it and names the
upgrade, and `kelodb upgrade` turns it into the current version with every
visit kept, the report the same byte for byte, and the file no larger than a
new datastore of the same visits."""

import os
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


def file_bytes(path):
    with open(path, "rb") as file:
        return file.read()


class UpgradeTest(TempDirTestCase):
    def setUp(self):
        super().setUp()
        self.datastore = self.path("old.db")
        now = datetime.now(timezone.utc).replace(microsecond=0)
        self.tie = now - timedelta(days=2)
        # In arrival order: users mixed, times out of order, ties; as
        # (user, url, moment, allowed, categories).
        self.visits = []
        for i in range(3000):
            self.visits.append((USERS[i % 3], 'https://old.example/%d?"a",b' % i,
                                now - timedelta(hours=(i * 37) % 5000), i % 2 == 1, [42, i % 7]))
        for i in range(3):
            self.visits.append((USERS[1], "https://tie/%d" % i, self.tie, True, []))
        with sqlite3.connect(self.datastore) as database:
            database.executescript(FIRST_VERSION_SCHEMA)
            database.executemany("INSERT INTO users (sid) VALUES (?)", [(u,) for u in USERS])
            database.executemany(
                "INSERT INTO visits (user_id, time_ms, allowed, url, categories)"
                " VALUES (?, ?, ?, ?, ?)",
                [(USERS.index(user) + 1, int(moment.timestamp() * 1000), int(allowed), url,
                  ",".join(str(number) for number in categories))
                 for user, url, moment, allowed, categories in self.visits])
        database.close()
        self.stored = len(self.visits)

    def export(self, name):
        target = self.path(name)
        result = ostrelin(["-a", "-o:" + native_path(target)], self.datastore)
        self.assertEqual(result.code, 0, result.stdout + result.stderr)
        with open(target, "rb") as report:
            return report.read()

    def version_and_count(self):
        with sqlite3.connect(self.datastore) as database:
            self.assertEqual(database.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
            figures = (database.execute("PRAGMA user_version").fetchone()[0],
                       database.execute("SELECT count(*) FROM visits").fetchone()[0])
        database.close()
        return figures

    def lines(self, visits):
        return "".join(visit_line(*visit) + "\n" for visit in visits).encode("utf-8")

    def test_an_older_datastore_is_read_refused_for_writing_and_upgraded_whole(self):
        before = self.export("before.csv")
        rows = read_report(self.path("before.csv"))
        self.assertEqual(len(rows), self.stored)
        ties = [row[2] for row in rows if row[2].startswith("https://tie/")]
        self.assertEqual(ties, ["https://tie/0", "https://tie/1", "https://tie/2"])

        line = self.lines([(USERS[0], "https://added.example/", self.tie, True, [42])])
        stored = file_bytes(self.datastore)
        for command in (["import", "-"], ["generate", "--visits", "5", "--users", USERS[0]]):
            result = kelodb(command, self.datastore, stdin=line)
            self.assertEqual(result.code, 1, result.stdout + result.stderr)
            self.assertIn('"kelodb upgrade --db %s"' % native_path(self.datastore),
                          result.stderr)
            self.assertEqual(result.stdout, "")
            self.assertEqual(file_bytes(self.datastore), stored, command[0])
        self.assertEqual(self.version_and_count(), (1, self.stored))

        result = kelodb(["upgrade"], self.datastore)
        self.assertEqual(result.code, 0, result.stderr)
        self.assertIn("upgraded to schema version 2", result.stdout)
        self.assertEqual(result.stderr, "")
        self.assertEqual(self.version_and_count(), (2, self.stored))
        self.assertEqual(self.export("upgraded.csv"), before)

        result = kelodb(["import", "-"], self.datastore, stdin=line)
        self.assertEqual(result.code, 0, result.stderr)
        self.assertEqual(self.version_and_count(), (2, self.stored + 1))
        added = self.export("added.csv")
        self.assertEqual(len(read_report(self.path("added.csv"))), self.stored + 1)
        self.assertNotEqual(before, added)

        result = kelodb(["upgrade"], self.datastore)
        self.assertEqual((result.code, result.stdout.strip().endswith("already of schema version 2")),
                         (0, True), result.stdout + result.stderr)
        self.assertEqual(self.export("again.csv"), added)

    def test_an_upgraded_datastore_is_no_larger_than_a_new_one(self):
        # New datastores of the same visits, as they arrived and in the order
        # the datastore keeps them (the densest kelodb writes).
        fresh = {}
        for name, visits in (("arrival", self.visits),
                             ("kept", sorted(self.visits, key=lambda v: (USERS.index(v[0]), v[2])))):
            fresh[name] = self.path(name + ".db")
            result = kelodb(["import", "-"], fresh[name], stdin=self.lines(visits))
            self.assertEqual(result.code, 0, result.stderr)

        result = kelodb(["upgrade"], self.datastore)
        self.assertEqual(result.code, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        upgraded = os.path.getsize(self.datastore)
        for name, path in fresh.items():
            self.assertLessEqual(upgraded, os.path.getsize(path), name)
        self.assertEqual(self.version_and_count(), (2, self.stored))


if __name__ == "__main__":
    unittest.main()
