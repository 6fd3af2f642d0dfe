"""The report file as a hostile local user would try it (POSIX): whatever sits
at the report path (a link, a dangling link, a hard link, a FIFO) is replaced,
never followed or opened; a full disk, a signal while writing or a run out of
memory leaves the old report and nothing beside it; two runs into one path
leave one whole report; the report is readable by its owner only.

Each case checks the report path, the target of any link, the folder's
listing and the exit code. The suite runs twice: in the system's temporary
folder, whose file system takes direct writes past the page cache, and on a
tmpfs, whose files are the page cache and are written buffered.

The Windows build's cases under Wine (WindowsReportFileTest) are what only a
Unix harness can do to a Windows program: fill the disk under it and send
it SIGINT, which Wine turns into a Ctrl+C event. The rest is in the platform
tests (tests/platform/Win32ReportFileTest.cpp), on both write paths."""

import os
import re
import resource
import signal
import sqlite3
import stat
import subprocess
import tempfile
import unittest

from harness import (BIN_DIR, EMULATOR, GUARD_SECONDS, HEADER, KELODB, LEAK_MESSAGE, OSTRELIN,
                     WINDOWS, TempDirTestCase, import_visits, kelodb, native_path, ostrelin,
                     preloading_options, profiles, read_report, wait_until_held)
from small_disk import SmallDisk
from datetime import datetime, timedelta, timezone

ERRORS = "Proccess finished whith errors\n"
HEADER_BYTES = b"\xff\xfe" + HEADER.encode("utf-16-le")
SANITIZED = bool(os.environ.get("OSTRELIN_SANITIZED"))
# Enough visits that the report reaches the disk in several blocks.
BIG_VISITS = 60_000
# The library that stops a run at a step of its writing (tests/e2e/CMakeLists.txt).
STEP_SHIM = os.environ.get("OSTRELIN_STEP_SHIM", "")
TEMPORARY = re.compile(r"^\.r\.csv\.[A-Za-z0-9]{6}\.tmp$")


def file_system(folder):
    """The type of the file system that holds `folder`, as stat names it."""
    return subprocess.run(["stat", "-f", "-c", "%T", folder], check=True, text=True,
                          stdout=subprocess.PIPE).stdout.strip()


def listing(folder):
    return sorted(os.listdir(folder))


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


@unittest.skipIf(WINDOWS, "POSIX file semantics; the Windows build has WindowsReportFileTest")
class ReportFileTest(TempDirTestCase):
    @classmethod
    def setUpClass(cls):
        cls._shared = tempfile.TemporaryDirectory(prefix="ostrelin-e2e-", dir=cls.TEMP_ROOT)
        cls.small = os.path.join(cls._shared.name, "small.db")
        cls.big = os.path.join(cls._shared.name, "big.db")
        sid = profiles()[0][0]
        now = datetime.now(timezone.utc)
        visits = [(sid, "https://s.example/%d" % i, now - timedelta(hours=i), True, [42])
                  for i in range(20)]
        import_visits(unittest.TestCase(), cls.small, visits)
        result = kelodb(["generate", "--visits", str(BIG_VISITS), "--users", sid,
                         "--days", "30", "--seed", "5"], cls.big)
        assert result.code == 0, result.stderr
        # The reports each datastore gives, written alone.
        cls.reports = {}
        for name, datastore in (("small", cls.small), ("big", cls.big)):
            target = os.path.join(cls._shared.name, name + ".csv")
            result = ostrelin(["-a", "-o:" + target], datastore)
            assert result.code == 0, result.stdout
            cls.reports[name] = read_bytes(target)

    @classmethod
    def tearDownClass(cls):
        cls._shared.cleanup()

    def setUp(self):
        super().setUp()
        self.folder = self.path("out")
        self.elsewhere = self.path("elsewhere")
        os.mkdir(self.folder)
        os.mkdir(self.elsewhere)
        self.report = os.path.join(self.folder, "r.csv")
        self.disk = None
        self.victim = os.path.join(self.elsewhere, "victim")

    def kind_of(self, report):
        """What a report's bytes are, named (the bytes would flood a message)."""
        known = {b"old": "old", HEADER_BYTES: "header", self.reports["big"]: "whole"}
        return known.get(report, "%d other bytes" % len(report))

    def export(self, datastore, **keywords):
        return ostrelin(["-a", "-o:" + self.report], datastore, **keywords)

    def test_what_sits_at_the_report_path_is_replaced_never_followed(self):
        def link_to_victim():
            with open(self.victim, "wb") as file:
                file.write(b"secret")
            os.symlink(self.victim, self.report)

        def dangling_link():
            os.symlink(os.path.join(self.elsewhere, "absent"), self.report)

        def hard_link():
            with open(self.victim, "wb") as file:
                file.write(b"secret")
            os.link(self.victim, self.report)

        def fifo():
            os.mkfifo(self.report)

        def old_report():
            with open(self.report, "wb") as file:
                file.write(b"old")
            os.chmod(self.report, 0o644)

        cases = [
            # (what, setup, what `elsewhere` lists afterwards)
            ("a link to another file", link_to_victim, ["victim"]),
            ("a dangling link", dangling_link, []),
            ("a hard link to another file", hard_link, ["victim"]),
            ("a FIFO", fifo, []),
            ("an old report readable by all", old_report, []),
            ("nothing", lambda: None, []),
        ]
        for what, setup, elsewhere in cases:
            with self.subTest(what):
                for name in listing(self.folder):
                    os.unlink(os.path.join(self.folder, name))
                for name in listing(self.elsewhere):
                    os.unlink(os.path.join(self.elsewhere, name))
                setup()
                result = self.export(self.small, timeout=60)
                self.assertEqual(result.code, 0, result.stdout + result.stderr)
                status = os.lstat(self.report)
                self.assertTrue(stat.S_ISREG(status.st_mode), what)
                self.assertEqual(status.st_nlink, 1)
                # Owner only, whatever the old file's mode and the umask (022).
                self.assertEqual(stat.S_IMODE(status.st_mode), 0o600)
                self.assertEqual(read_bytes(self.report), self.reports["small"])
                self.assertEqual(listing(self.folder), ["r.csv"])
                self.assertEqual(listing(self.elsewhere), elsewhere)
                if elsewhere:
                    self.assertEqual(read_bytes(self.victim), b"secret")

    def tearDown(self):
        self.unmount()
        super().tearDown()

    def unmount(self):
        if self.disk is not None:
            self.disk.unmount()
            self.disk = None

    def mount_small(self, kind, size):
        """A file system of `kind` ("tmpfs", or "ext4" in an image file) and
        about `size` bytes on the report's folder, for this test."""
        self.unmount()
        disk = SmallDisk(self.folder, kind, size, self.path("disk.img"))
        reason = disk.mount()
        if reason is not None:
            self.skipTest(reason)
        self.disk = disk

    def test_a_report_that_cannot_be_written_whole_leaves_the_old_one(self):
        """A full disk and a file-size limit (the same refused write, without
        root): exit 1, the old report intact, nothing left over."""
        room = 256 * 1024
        self.assertLess(len(self.reports["small"]), room)
        self.assertGreater(len(self.reports["big"]), room)

        def file_size_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (room, room))

        # The limit first: a file system stays mounted until the next one, or
        # the end of the test. ext4 takes direct writes, tmpfs only buffered ones.
        cases = [("a file-size limit", file_size_limit, None),
                 ("a full tmpfs", None, "tmpfs"), ("a full ext4", None, "ext4")]
        for what, limit, disk in cases:
            with self.subTest(what):
                if disk is not None:
                    self.mount_small(disk, room if disk == "tmpfs" else 4 * room)
                self.assertEqual(self.export(self.small).code, 0)
                result = self.export(self.big, preexec=limit)
                self.assertEqual(result.code, 1, result.stdout + result.stderr)
                self.assertEqual(result.stdout, "Helper created \n" + ERRORS)
                self.assertEqual(read_bytes(self.report), self.reports["small"])
                self.assertEqual(listing(self.folder), ["r.csv"])

    def at_step(self, step, **actions):
        """The environment that stops the run's temporary report at `step`
        (tests/e2e/preload/ReportStepShim.c) and does there what `actions` say:
        signal=N raises signal N, pause=PATH holds the run until PATH.release;
        write_path=PATH has the shim tell there how the report was written."""
        self.assertTrue(os.path.isfile(STEP_SHIM), "the step shim is built with the tests")
        temporary = os.path.join(os.path.realpath(self.folder), ".r.csv.")
        environment = {"LD_PRELOAD": STEP_SHIM, "ASAN_OPTIONS": preloading_options(),
                       "OSTRELIN_STEP": step, "OSTRELIN_STEP_FILE": temporary}
        if "signal" in actions:
            environment["OSTRELIN_STEP_SIGNAL"] = str(int(actions["signal"]))
        if "pause" in actions:
            environment["OSTRELIN_STEP_PAUSE"] = actions["pause"]
        if "write_path" in actions:
            environment["OSTRELIN_WRITE_PATH"] = actions["write_path"]
        return environment

    def test_the_report_goes_past_the_page_cache_where_the_file_system_allows(self):
        """Direct writes where the folder's file system takes them, buffered on
        a tmpfs; the same bytes either way."""
        expected = "buffered" if file_system(self.folder) in ("tmpfs", "ramfs") else "direct"
        told = self.path("write-path")
        result = self.export(self.big, env=self.at_step("none", write_path=told))
        self.assertEqual(result.code, 0, result.stdout + result.stderr)
        with open(told) as kind:
            self.assertEqual(kind.read(), expected)
        self.assertEqual(self.kind_of(read_bytes(self.report)), "whole")
        self.assertEqual(listing(self.folder), ["r.csv"])

    def test_a_signal_while_writing_leaves_the_old_report(self):
        """The signal comes at a step of the writing the shim stops at, every
        time: the run ends by it and leaves no temporary file; the old report
        stands until the move, which the signal waits for once it began."""
        def default_signals():
            for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                signal.signal(number, signal.SIG_DFL)

        cases = [
            # (step, what the report path holds afterwards)
            ("write", "old"),  # rows on the disk, more to come
            ("sync", "old"),  # written whole, not yet moved
            ("move", "whole"),  # the move goes on, then the signal ends the run
        ]
        for step, kept in cases:
            for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(step=step, signal=signal.Signals(number).name):
                    with open(self.report, "wb") as file:
                        file.write(b"old")
                    result = self.export(self.big, env=self.at_step(step, signal=number),
                                         preexec=default_signals)
                    self.assertEqual(result.code, -number, result.stdout + result.stderr)
                    self.assertEqual(self.kind_of(read_bytes(self.report)), kept)
                    self.assertEqual(listing(self.folder), ["r.csv"])

    def test_two_runs_into_one_path_leave_one_whole_report(self):
        """One run is held at a step of its writing while another runs whole
        into the same path; the held one then ends. Each leaves its whole
        report, the last move wins, and no temporary file stays."""
        cases = [
            # (step, the held run's datastore, the other run's)
            ("write", "big", "small"),
            ("sync", "big", "small"),
            ("sync", "small", "big"),
        ]
        datastores = {"big": self.big, "small": self.small}
        for number, (step, held, other) in enumerate(cases):
            with self.subTest(step=step, held=held):
                for name in listing(self.folder):
                    os.unlink(os.path.join(self.folder, name))
                pause = self.path("pause%d" % number)
                environment = dict(os.environ, KELO_DATASTORE=datastores[held],
                                   KELO_LEAK_CHECK="1", **self.at_step(step, pause=pause))
                process = subprocess.Popen([OSTRELIN, "-a", "-o:" + self.report],
                                           env=environment, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                try:
                    self.assertTrue(wait_until_held(pause, lambda: process.poll() is None),
                                    "the run was never held")
                    self.assertEqual(len(listing(self.folder)), 1)
                    self.assertTrue(TEMPORARY.match(listing(self.folder)[0]), listing(self.folder))

                    result = self.export(datastores[other])
                    self.assertEqual(result.code, 0, result.stdout + result.stderr)
                    self.assertEqual(read_bytes(self.report), self.reports[other])
                    # The held run's temporary file beside the report, untouched.
                    self.assertEqual(len(listing(self.folder)), 2)
                finally:
                    with open(pause + ".release", "w"):
                        pass
                    stdout, stderr = process.communicate(timeout=GUARD_SECONDS)
                output = (stdout + stderr).decode("utf-8", errors="replace")
                self.assertEqual(process.returncode, 0, output)
                self.assertNotIn(LEAK_MESSAGE, output)
                self.assertEqual(read_bytes(self.report), self.reports[held])
                self.assertEqual(listing(self.folder), ["r.csv"])

    @unittest.skipIf(SANITIZED, "a sanitizer build reserves more address space than any "
                                "limit tried here; the release build runs this case")
    def test_out_of_memory_ends_with_exit_1_never_an_abort(self):
        with open(self.report, "wb") as file:
            file.write(b"old")
        ran_out = set()
        for megabytes in (24, 32, 48, 64, 96, 128, 192, 256, 384):
            def limit(size=megabytes * 1024 * 1024):
                resource.setrlimit(resource.RLIMIT_AS, (size, size))

            with self.subTest(program="ostrelin", megabytes=megabytes):
                before = self.kind_of(read_bytes(self.report))
                result = self.export(self.big, preexec=limit)
                self.assertIn(result.code, (0, 1), result.stdout + result.stderr)
                self.assertEqual(listing(self.folder), ["r.csv"])
                kind = self.kind_of(read_bytes(self.report))
                if result.code == 1:
                    ran_out.add("ostrelin")
                    self.assertTrue(result.stdout.endswith(ERRORS), result.stdout)
                    # Out of memory in the program: the report stays as it was
                    # (or is the whole one, when only the last line failed).
                    # In the datastore: the query fails, and the report holds
                    # what was collected before it, the header here.
                    if "Query for user ALL failed" in result.stdout:
                        self.assertEqual(kind, "header")
                    else:
                        self.assertIn(kind, (before, "whole"))
                else:
                    self.assertEqual(kind, "whole")

            with self.subTest(program="kelodb import", megabytes=megabytes):
                datastore = self.path("import.db")
                self.assertEqual(kelodb(["init"], datastore).code, 0)
                lines = b"".join(b'{"user":"S-1-22-1-0","url":"https://m.example/%d/%s",'
                                 b'"time":"2026-03-07T16:05:09Z","allowed":true,'
                                 b'"categories":[42]}\n' % (i, b"x" * 2000)
                                 for i in range(20_000))
                completed = subprocess.run([KELODB, "import", "--db", datastore, "-"],
                                           input=lines, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, preexec_fn=limit)
                self.assertIn(completed.returncode, (0, 1), completed.stderr)
                with sqlite3.connect(datastore) as database:
                    stored = database.execute("SELECT count(*) FROM visits").fetchone()[0]
                if completed.returncode == 1:
                    ran_out.add("kelodb")
                    self.assertIn(b"out of memory", completed.stderr)
                    self.assertEqual(stored, 0)
                else:
                    self.assertEqual(stored, 20_000)
                os.unlink(datastore)
        # The smallest limits are below what either needs: the failing paths ran.
        self.assertEqual(ran_out, {"ostrelin", "kelodb"})


# Windows' exit code for a process ended by a console control event
# (STATUS_CONTROL_C_EXIT), as Wine hands it to Unix: its low byte.
CONTROL_C_EXIT = 0xC000013A & 0xFF
# The report file probe of the platform tests (tests/platform/ReportFileProbe.cpp).
PROBE = os.path.join(BIN_DIR, "report_file_probe.exe")


@unittest.skipUnless(WINDOWS, "the Windows build under Wine")
class WindowsReportFileTest(TempDirTestCase):
    def setUp(self):
        super().setUp()
        self.folder = self.path("out")
        os.mkdir(self.folder)
        self.report = os.path.join(self.folder, "r.csv")
        self.disk = None

    def tearDown(self):
        if self.disk is not None:
            self.disk.unmount()
        super().tearDown()

    def test_a_full_disk_leaves_the_old_report(self):
        """Ostrelin.exe writes into a small file system (Z: is the Unix root)
        that fills: exit 1, the console's usual failure, the old report
        intact, nothing left beside it."""
        big = self.path("big.db")
        sid = profiles()[0][0]
        result = kelodb(["generate", "--visits", str(BIG_VISITS), "--users", sid, "--days", "30",
                         "--seed", "5"], big)
        self.assertEqual(result.code, 0, result.stderr)
        for kind, size in (("tmpfs", 256 * 1024), ("ext4", 1024 * 1024)):
            with self.subTest(kind):
                if self.disk is not None:
                    self.disk.unmount()
                self.disk = SmallDisk(self.folder, kind, size, self.path("disk.img"))
                reason = self.disk.mount()
                if reason is not None:
                    self.disk = None
                    self.skipTest(reason)
                with open(self.report, "wb") as file:
                    file.write(b"old")
                result = ostrelin(["-a", "-o:" + native_path(self.report)], big)
                self.assertEqual(result.code, 1, result.stdout + result.stderr)
                self.assertEqual(result.stdout, "Helper created \n" + ERRORS)
                self.assertEqual(read_bytes(self.report), b"old")
                self.assertEqual(listing(self.folder), ["r.csv"])

    def test_sigint_while_writing_leaves_the_old_report(self):
        """SIGINT reaches a Windows program under Wine as CTRL_C_EVENT: sent
        while the probe holds its report half written, on either write path,
        it removes the temporary file and ends the process as Windows ends
        it."""
        self.assertTrue(os.path.isfile(PROBE), "the probe is built with the platform tests")
        for how in ("direct", "buffered"):
            with self.subTest(how):
                with open(self.report, "wb") as file:
                    file.write(b"old")
                probe = subprocess.Popen([EMULATOR, PROBE, "hold", native_path(self.report), how,
                                          "s"], env=dict(os.environ, WINEDEBUG="-all"),
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                try:
                    self.assertEqual(probe.stdout.readline(), b"held\n")
                    self.assertEqual(len(listing(self.folder)), 2)
                    probe.send_signal(signal.SIGINT)
                    probe.wait(GUARD_SECONDS)
                finally:
                    if probe.poll() is None:
                        probe.kill()
                    probe.communicate()
                self.assertEqual(probe.returncode, CONTROL_C_EXIT)
                self.assertEqual(read_bytes(self.report), b"old")
                self.assertEqual(listing(self.folder), ["r.csv"])


PAGE_CACHE_ONLY = "/dev/shm"


@unittest.skipIf(WINDOWS, "POSIX file semantics; the Windows build has WindowsReportFileTest")
@unittest.skipUnless(os.path.isdir(PAGE_CACHE_ONLY) and file_system(PAGE_CACHE_ONLY) == "tmpfs",
                     "no tmpfs at " + PAGE_CACHE_ONLY)
class ReportFileOnTmpfsTest(ReportFileTest):
    """The same cases where the report is written through the page cache."""
    TEMP_ROOT = PAGE_CACHE_ONLY


if __name__ == "__main__":
    unittest.main()
