"""An export while kelodb imports into the same datastore.

The stand-in holds the export's read where the test says (KELO_READ_PAUSE:
inside the read transaction, after the first user's visits): kelodb imports
batches while it is held, then the test lets the read go on. The report must
hold every visit committed before the export and nothing of the batches
committed while it read, whatever the load; the next export holds them all,
each batch whole. Afterwards the datastore passes SQLite's integrity check."""

import os
import re
import sqlite3
import threading
import unittest
from datetime import datetime, timedelta, timezone

from decoder import read_rows
from harness import (GUARD_SECONDS, TempDirTestCase, kelodb, native_path, ostrelin, visit_line,
                     wait_until_held)

BASE_VISITS = 20_000
BATCH = 400
USERS = ["S-1-22-1-0", "S-1-22-1-1000", "S-1-22-1-54321"]
LIVE = re.compile(r'^https://live\.example/(\d+)/(\d+)\?"q",x$')


def batch_lines(number):
    """One batch of visits of the last day, each naming its batch and place."""
    day_ago = datetime.now(timezone.utc) - timedelta(days=1)
    lines = []
    for index in range(BATCH):
        lines.append(visit_line(USERS[index % len(USERS)],
                                'https://live.example/%d/%d?"q",x' % (number, index),
                                day_ago + timedelta(milliseconds=index), index % 2 == 1, [42]))
    return "".join(line + "\n" for line in lines).encode("utf-8")


class LiveWriterTest(TempDirTestCase):
    def setUp(self):
        super().setUp()
        self.datastore = self.path("datastore.db")
        result = kelodb(["generate", "--visits", str(BASE_VISITS), "--users", ",".join(USERS),
                         "--days", "30", "--seed", "11"], self.datastore)
        self.assertEqual(result.code, 0, result.stderr)

    def import_batch(self, number):
        result = kelodb(["import", "-"], self.datastore, stdin=batch_lines(number))
        self.assertEqual(result.code, 0, result.stderr)

    def export(self, name, env=None):
        target = self.path(name)
        result = ostrelin(["-a", "-o:" + native_path(target)], self.datastore, env=env)
        self.assertEqual(result.code, 0, result.stdout + result.stderr)
        return read_rows(target)

    def batches_in(self, rows):
        """The batches a report holds, each checked whole; the base visits
        counted."""
        base = 0
        batches = {}
        for row in rows:
            found = LIVE.match(row[2])
            if not found:
                base += 1
                continue
            number, index = int(found.group(1)), int(found.group(2))
            batches.setdefault(number, set()).add(index)
            self.assertEqual(row[3], "ALL")
            self.assertEqual(row[4], "ALLOWED" if index % 2 else "DENIED")
            self.assertEqual(row[5:], ["Malware", "", "", "", "", ""])
        self.assertEqual(base, BASE_VISITS, "base visits lost or repeated")
        for number, indexes in batches.items():
            self.assertEqual(indexes, set(range(BATCH)), "batch %d torn" % number)
        return sorted(batches)

    def test_imports_committed_while_the_read_is_held_are_not_seen(self):
        for number in (0, 1):
            self.import_batch(number)
        pause = self.path("pause")
        outcome = {}

        def export_held():
            try:
                outcome["rows"] = self.export("held.csv", {"KELO_READ_PAUSE": native_path(pause)})
            except BaseException as error:  # reported by the main thread
                outcome["error"] = error

        exporter = threading.Thread(target=export_held, daemon=True)
        exporter.start()
        try:
            # Waits for the read to be held (or the export to end without it).
            self.assertTrue(wait_until_held(pause, exporter.is_alive),
                            "the export's read was never held")
            for number in (2, 3):
                self.import_batch(number)
        finally:
            with open(pause + ".release", "w"):
                pass
            exporter.join(GUARD_SECONDS)
        self.assertFalse(exporter.is_alive(), "the export did not end")
        if "error" in outcome:
            raise outcome["error"]
        self.assertEqual(self.batches_in(outcome["rows"]), [0, 1])

        self.assertEqual(self.batches_in(self.export("after.csv")), [0, 1, 2, 3])
        with sqlite3.connect(self.datastore) as database:
            self.assertEqual(database.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
            live = database.execute(
                "SELECT count(*) FROM visits WHERE url LIKE 'https://live.example/%'").fetchone()
        self.assertEqual(live[0], BATCH * 4)


if __name__ == "__main__":
    unittest.main()
