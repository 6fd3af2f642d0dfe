"""Folders named outside ASCII, for both programs and on both systems (the
Windows build under Wine): the datastore given with --db and with
KELO_DATASTORE, an import file, the report's -o: path, and the paths in the
programs' messages."""

import os
import unittest
from datetime import datetime, timedelta, timezone

from harness import (KELODB, OSTRELIN, TempDirTestCase, expected_row, host_name, native_path,
                     read_report, run, visit_line)

FOLDERS = [
    ("latin", "Jürgen Müller-Çelik ñ"),
    ("cjk", "報告 データ 보고서"),
    ("emoji", "reports 🦊🗂"),
]


class NonAsciiFoldersTest(TempDirTestCase):
    def setUp(self):
        super().setUp()
        now = datetime.now(timezone.utc).replace(microsecond=0)
        self.visits = [("S-1-5-21-9-9-9-1001", "https://example.org/ü?q=日本", now - timedelta(days=1),
                        True, [42]),
                       ("S-1-5-21-9-9-9-1002", "https://example.net/🦊", now - timedelta(days=2),
                        False, [27, 0])]

    def check_folder(self, name):
        folder = self.path(name)
        os.makedirs(folder)
        datastore = os.path.join(folder, "visits.db")
        env = {"KELO_DATASTORE": native_path(datastore), "TZ": "UTC"}

        made = run(KELODB, ["init", "--db", native_path(datastore)])
        self.assertEqual((made.code, made.stderr), (0, ""))
        self.assertIn("created " + native_path(datastore), made.stdout)
        self.assertTrue(os.path.isfile(datastore))

        lines = os.path.join(folder, "visits ✓.jsonl")
        with open(lines, "w", encoding="utf-8") as file:
            file.writelines(visit_line(*visit) + "\n" for visit in self.visits)
        imported = run(KELODB, ["import", native_path(lines)], env=env)
        self.assertEqual(imported.code, 0, imported.stderr)

        stats = run(KELODB, ["stats"], env=env)
        self.assertEqual(stats.code, 0, stats.stderr)
        self.assertIn("total\t2\t", stats.stdout)

        missing = os.path.join(folder, "none ✗.jsonl")
        failed = run(KELODB, ["import", "--db", native_path(datastore), native_path(missing)])
        self.assertEqual(failed.code, 1)
        self.assertIn(native_path(missing) + ": cannot open", failed.stderr)

        report = os.path.join(folder, "out ☂", "report é.csv")
        exported = run(OSTRELIN, ["-a", "-o:" + native_path(report)], env=env, cwd=folder)
        self.assertEqual(exported.code, 0, exported.stdout + exported.stderr)
        self.assertIn("Proccess finished ok with output : ", exported.stdout)
        self.assertIn("report é.csv", exported.stdout)
        expected = [expected_row(host_name(), "ALL", url, moment, allowed, categories,
                                 timezone.utc)
                    for _, url, moment, allowed, categories in self.visits]
        self.assertEqual(read_report(report), expected)

    def test_both_programs_take_any_folder_name(self):
        for case, name in FOLDERS:
            with self.subTest(case=case):
                self.check_folder(name)


if __name__ == "__main__":
    unittest.main()
