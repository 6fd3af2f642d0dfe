"""The installed tree and the packages, made from the build as an administrator
would make and use them: `cmake --install` into a prefix outside the build, the
tarball and the Debian package on POSIX (the package is only read, never
installed), the ZIP on Windows, unpacked into a folder of its own."""

import glob
import gzip
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile
from datetime import datetime, timedelta, timezone

from harness import (BIN_DIR, KELODB, WINDOWS, Result, TempDirTestCase, expected_row, host_name,
                     native_path, read_report, run, visit_line)
from hook_scan import binaries_under, hooks_in
from test_cli import USAGE
from test_windows import ASSEMBLY, SHIPPED_PE_FILES, check_version_resources

BUILD_DIR = os.environ.get("OSTRELIN_BUILD_DIR", "")
CMAKE = os.environ.get("OSTRELIN_CMAKE", "cmake")
CPACK = os.environ.get("OSTRELIN_CPACK", "cpack")
VERSION = os.environ.get("OSTRELIN_VERSION", "")
OBJDUMP = os.environ.get("OSTRELIN_OBJDUMP", "")


def private_libdir():
    """Where the stand-in goes: lib/<multiarch triplet>/ostrelin on a
    multiarch system such as Debian, lib/ostrelin elsewhere."""
    if WINDOWS or not shutil.which("dpkg-architecture"):
        return "lib/ostrelin"
    triplet = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], check=True,
                             stdout=subprocess.PIPE).stdout.decode().strip()
    return "lib/%s/ostrelin" % triplet


PRIVATE_LIBDIR = private_libdir()
SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# The README, the map of the code and every page of docs/ ship together.
DOCUMENTS = {"README.md", "ARCHITECTURE.md"} | {
    "docs/" + name for name in os.listdir(os.path.join(SOURCE_DIR, "docs")) if name.endswith(".md")}
POSIX_FILES = {
    "bin/ostrelin", "bin/kelodb", PRIVATE_LIBDIR + "/libVumoUtil.so",
    "share/man/man1/ostrelin.1.gz", "share/man/man1/kelodb.1.gz",
    "share/doc/ostrelin/copyright", "share/doc/ostrelin/changelog.gz",
} | {"share/doc/ostrelin/" + name for name in DOCUMENTS}
# Only in the Debian package: they name /usr/bin/ostrelin.
SCHEDULER_FILES = {
    "lib/systemd/system/ostrelin-export.service", "lib/systemd/system/ostrelin-export.timer",
    "lib/tmpfiles.d/ostrelin.conf",
}
# The Windows tree: the program alone for machines with the product; with the
# stand-in as a private assembly and kelodb, for trying it without.
SHIPS_STANDIN = os.environ.get("OSTRELIN_SHIP_STANDIN", "1") == "1"
WINDOWS_PROGRAM_FILES = {"Ostrelin.exe", "COPYRIGHT.txt", "Ostrelin-Export.xml"} | DOCUMENTS
WINDOWS_STANDIN_FILES = {"kelodb.exe", ASSEMBLY + "/VumoUtil.dll",
                         ASSEMBLY + "/" + ASSEMBLY + ".manifest"}
WINDOWS_FILES = WINDOWS_PROGRAM_FILES | (WINDOWS_STANDIN_FILES if SHIPS_STANDIN else set())
WINDOWS_PE_FILES = [name for name in SHIPPED_PE_FILES if name in WINDOWS_FILES]
WINDOWS_PACKAGE = "Ostrelin-%s-win64%s" % (VERSION, "" if SHIPS_STANDIN else "-product")
# Folder names outside ASCII for the exports from the installed trees.
NON_ASCII_WORK = "Jürgen 報告 🦊 "


def checked(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          **kwargs).stdout.decode("utf-8")


def make_packages(generator, folder):
    """Runs CPack on the build; the packages (and CPack's scratch) go to folder."""
    checked([CPACK, "-G", generator, "-B", folder], cwd=BUILD_DIR)
    return [os.path.join(folder, name) for name in os.listdir(folder)
            if os.path.isfile(os.path.join(folder, name))]


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def check_no_test_hooks(testcase, root, count):
    """The `count` binaries under root carry no test hook: neither the hooks'
    settings and names among their bytes nor any hook in their symbol and
    export tables."""
    binaries = binaries_under(root)
    testcase.assertEqual(len(binaries), count, binaries)
    for path in binaries:
        with testcase.subTest(binary=os.path.relpath(path, root)):
            testcase.assertEqual(hooks_in(path), {"strings": [], "symbols": []})


def heading_anchors(text):
    """The anchors a Markdown page's headings give, as GitHub spells them."""
    anchors = set()
    for line in outside_code(text):
        found = re.match(r"#{1,6} +(.*?) *#* *$", line)
        if found:
            anchors.add(re.sub(r"[^\w\- ]", "", found.group(1).lower()).replace(" ", "-"))
    return anchors


def outside_code(text):
    fenced = False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
        elif not fenced:
            yield line


def broken_links(root):
    """Links of the Markdown pages under root, as (page, target), that lead
    to no file under root or to no heading of it; and the files each page
    links."""
    broken, linked = [], {}
    for page in sorted(files_under(root)):
        if not page.endswith(".md"):
            continue
        with open(os.path.join(root, page), encoding="utf-8") as file:
            text = file.read()
        for line in outside_code(text):
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                if re.match(r"[a-z]+:", target):
                    continue  # a web address: not the package's to keep
                path, _, anchor = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) \
                    if path else page
                full = os.path.join(root, resolved)
                if resolved.startswith("..") or not os.path.isfile(full):
                    broken.append((page, target))
                    continue
                linked.setdefault(page, set()).add(resolved.replace(os.sep, "/"))
                if anchor:
                    with open(full, encoding="utf-8") as file:
                        if anchor not in heading_anchors(file.read()):
                            broken.append((page, target))
    return broken, linked


def run_installed(program, args, env=None, cwd=None, stdin=None):
    """Runs an installed program; on POSIX without anything in the environment
    that could lead it to the build's libraries."""
    if WINDOWS:
        return run(program, args, env=env, cwd=cwd, stdin=stdin)
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}
    environment.update(env or {})
    return Result(subprocess.run([program] + list(args), env=environment, cwd=cwd, input=stdin,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600))


class InstalledExportCase(TempDirTestCase):
    """Fills a datastore with the installed kelodb and exports it with the
    installed program, both from the folder given."""

    def setUp(self):
        super().setUp()
        now = datetime.now(timezone.utc).replace(microsecond=0)
        self.visits = [("S-1-22-1-4242", "https://example.org/a?b=1", now - timedelta(days=2),
                        True, [42, 0]),
                       ("S-1-22-1-4243", "https://example.net/\u00e9t\u00e9", now - timedelta(days=1),
                        False, [27])]

    def check_export(self, folder, ostrelin, kelodb):
        work = tempfile.mkdtemp(prefix=NON_ASCII_WORK, dir=self.dir)
        datastore = os.path.join(work, "datastore.db")
        lines = "".join(visit_line(*visit) + "\n" for visit in self.visits)
        environment = {"KELO_DATASTORE": native_path(datastore), "TZ": "UTC"}
        made = run_installed(os.path.join(folder, kelodb), ["import", "-"], env=environment,
                   stdin=lines.encode("utf-8"))
        self.assertEqual(made.code, 0, made.stderr)

        report = os.path.join(work, "out", "report.csv")
        result = run_installed(os.path.join(folder, ostrelin), ["-a", "-o:" + native_path(report)],
                     env=environment, cwd=work)
        self.assertEqual(result.code, 0, result.stdout + result.stderr)
        self.assertIn("Proccess finished ok with output : ", result.stdout)
        expected = [expected_row(host_name(), "ALL", url, moment, allowed, categories,
                                 timezone.utc)
                    for _, url, moment, allowed, categories in self.visits]
        self.assertEqual(read_report(report), expected)

        # No datastore: the library is loaded and counts the product as absent.
        environment["KELO_DATASTORE"] = native_path(os.path.join(work, "none.db"))
        result = run_installed(os.path.join(folder, ostrelin), ["-o:" + native_path(report)],
                     env=environment, cwd=work)
        self.assertEqual(result.code, 1)
        self.assertIn("Helper not created", result.stdout)

        result = run_installed(os.path.join(folder, ostrelin), ["-h"], env=environment, cwd=work)
        self.assertEqual((result.code, result.stdout), (0, USAGE))


def elf_dynamic(path):
    """The dynamic section of an ELF file as (tag, value) pairs."""
    pairs = []
    for line in checked(["readelf", "-dW", path]).splitlines():
        found = re.match(r"\s*0x[0-9a-f]+ \((\w+)\)\s+(.*)", line)
        if found:
            pairs.append((found.group(1), found.group(2)))
    return pairs


def elf_segments(path):
    segments = {}
    for line in checked(["readelf", "-lW", path]).splitlines():
        fields = line.split()
        if fields and fields[0].startswith("GNU_"):
            # Type, offset, addresses, sizes, then the flags before the alignment.
            segments[fields[0]] = "".join(fields[6:-1])
    return segments


def imported_symbols(path):
    return set(re.findall(r"\b(__\w+_chk|__stack_chk_fail)\b",
                          checked(["readelf", "--dyn-syms", "-W", path])))


def runpath_entries(dynamic):
    entries = []
    for tag, value in dynamic:
        if tag in ("RUNPATH", "RPATH"):
            entries += re.match(r".*\[(.*)\]", value).group(1).split(":")
    return entries


@unittest.skipIf(WINDOWS, "POSIX build only")
class InstalledTreeTest(InstalledExportCase):
    def install(self, prefix):
        checked([CMAKE, "--install", BUILD_DIR, "--prefix", prefix])

    def test_installed_tree_runs_from_any_prefix(self):
        prefix = self.path("prefix with space")
        self.install(prefix)
        self.assertEqual(files_under(prefix), POSIX_FILES)
        check_no_test_hooks(self, prefix, 3)
        self.check_export(os.path.join(prefix, "bin"), "ostrelin", "kelodb")

        moved = self.path("elsewhere", "\u00e9")
        os.makedirs(os.path.dirname(moved))
        os.rename(prefix, moved)
        self.check_export(os.path.join(moved, "bin"), "ostrelin", "kelodb")

    def test_shipped_pages_link_only_to_what_ships(self):
        prefix = self.path("prefix")
        self.install(prefix)
        broken, linked = broken_links(os.path.join(prefix, "share/doc/ostrelin"))
        self.assertEqual(broken, [])
        self.assertEqual(linked["README.md"], DOCUMENTS - {"README.md"})

    def test_binaries_are_hardened_and_find_the_library_relative_to_themselves(self):
        prefix = self.path("prefix")
        self.install(prefix)
        imports = set()
        for name in ("bin/ostrelin", "bin/kelodb", PRIVATE_LIBDIR + "/libVumoUtil.so"):
            with self.subTest(file=name):
                path = os.path.join(prefix, name)
                dynamic = elf_dynamic(path)
                flags = " ".join(value for tag, value in dynamic if tag in ("FLAGS", "FLAGS_1"))
                self.assertIn("NOW", flags.split(), "bound at load (-z now)")
                if name.startswith("bin/"):
                    self.assertIn("PIE", flags.split())
                segments = elf_segments(path)
                self.assertIn("GNU_RELRO", segments)
                self.assertEqual(segments.get("GNU_STACK"), "RW", "no executable stack")
                symbols = imported_symbols(path)
                self.assertIn("__stack_chk_fail", symbols)
                imports |= symbols

                self.assertNotIn("RPATH", [tag for tag, _ in dynamic], "RUNPATH, not RPATH")
                entries = runpath_entries(dynamic)
                for entry in entries:
                    self.assertTrue(entry.startswith("$ORIGIN"), entry)
                if name == "bin/ostrelin":
                    self.assertEqual(len(entries), 1)
                    folder = entries[0].replace("$ORIGIN", os.path.dirname(path), 1)
                    self.assertEqual(os.path.realpath(folder),
                                     os.path.realpath(os.path.join(prefix, PRIVATE_LIBDIR)))
        self.assertTrue(any(symbol.endswith("_chk") and symbol != "__stack_chk_fail"
                            for symbol in imports), "fortified calls (_FORTIFY_SOURCE)")

    def test_manual_pages_render_and_list_the_options(self):
        prefix = self.path("prefix")
        self.install(prefix)
        kelodb_options = set()
        kelodb = os.path.join(prefix, "bin", "kelodb")
        # Every command kelodb lists must be on its page.
        listed = run_installed(kelodb, ["--help"])
        self.assertEqual(listed.code, 0)
        commands = re.findall(r"^  ([a-z]+) ", listed.stdout.split("Subcommands:")[1], re.M)
        self.assertIn("upgrade", commands)
        for command in commands:
            shown = run_installed(kelodb, [command, "--help"])
            self.assertEqual(shown.code, 0)
            kelodb_options |= set(re.findall(r"(?<![\w-])--[a-z]+", shown.stdout))
        kelodb_options.discard("--help")
        self.assertIn("--visits", kelodb_options)
        usage_options = set(re.findall(r"^\t(-\S+)", USAGE, re.M))
        self.assertEqual(usage_options, {"-d:nDays", "-o:Filepath", "-h"})

        cases = [("ostrelin", usage_options | {"-a", "KELO_DATASTORE", "/var/lib/kelo/datastore.db"}),
                 ("kelodb", kelodb_options | set(commands) | {"KELO_DATASTORE"})]
        for page, words in cases:
            with self.subTest(page=page):
                path = os.path.join(prefix, "share/man/man1", page + ".1.gz")
                shown = subprocess.run(["man", "--warnings", "--nh", "--nj", "-l", path],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       env=dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8",
                                                # Some containers refuse man's sandbox.
                                                MAN_DISABLE_SECCOMP="1"))
                self.assertEqual((shown.returncode, shown.stderr.decode()), (0, ""))
                text = shown.stdout.decode("utf-8")
                sections = re.findall(r"^([A-Z][A-Z ]+)$", text, re.M)
                for section in ("NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "FILES",
                                "ENVIRONMENT"):
                    self.assertIn(section, sections)
                for word in sorted(words):
                    self.assertIn(word, text)
                exit_status = text.split("EXIT STATUS", 1)[1].split("FILES", 1)[0]
                codes = re.findall(r"^\s+(\d)\s", exit_status, re.M)
                self.assertEqual(codes, ["0", "1", "2"] if page == "kelodb" else ["0", "1"])


def packages_by_suffix(packages):
    return {os.path.splitext(package)[1]: package for package in packages}


def deb_contents(deb):
    contents = {}
    for line in checked(["dpkg-deb", "--contents", deb]).splitlines():
        mode, _, _, _, _, name = line.split(None, 5)
        contents[name.removeprefix("./").rstrip("/")] = mode
    return contents


@unittest.skipIf(WINDOWS, "POSIX build only")
class PosixPackagesTest(TempDirTestCase):
    def setUp(self):
        super().setUp()
        self.packages = packages_by_suffix(make_packages("DEB", self.path("deb")) +
                                           make_packages("TGZ", self.path("tgz")))
        self.deb = self.packages[".deb"]

    def unpacked_deb(self):
        root = self.path("root")
        checked(["dpkg-deb", "--extract", self.deb, root])
        return root

    def test_debian_package_and_tarball(self):
        names = sorted(os.path.basename(package) for package in self.packages.values())
        architecture = checked(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(names, ["ostrelin-%s-Linux.tar.gz" % VERSION,
                                 "ostrelin_%s_%s.deb" % (VERSION, architecture)])

        info = checked(["dpkg-deb", "--info", self.deb])
        fields = dict(re.findall(r"^ (\w[\w-]*): (.*)$", info, re.M))
        self.assertEqual(fields["Package"], "ostrelin")
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(fields["Architecture"], architecture)
        depends = [item.split()[0] for item in fields["Depends"].split(", ")]
        self.assertIn("libsqlite3-0", depends)
        # No maintainer scripts: nothing to run at install, ldconfig least of all.
        for script in ("postinst", "postrm", "preinst", "prerm"):
            self.assertNotIn(" " + script + " ", info)

        contents = deb_contents(self.deb)
        files = {name for name, mode in contents.items() if not mode.startswith("d")}
        self.assertEqual(files, {"usr/" + name for name in POSIX_FILES | SCHEDULER_FILES})
        for program in ("usr/bin/ostrelin", "usr/bin/kelodb"):
            self.assertEqual(contents[program], "-rwxr-xr-x")
        # No datastore folder: its absence means the product is not installed.
        self.assertFalse([name for name in contents if name.startswith("var")])

        with tarfile.open(self.packages[".gz"]) as tarball:
            members = {member.name for member in tarball.getmembers() if member.isfile()}
        top = "ostrelin-%s-Linux/" % VERSION
        self.assertEqual(members, {top + name for name in POSIX_FILES})

    def test_packages_carry_no_test_hook(self):
        check_no_test_hooks(self, self.unpacked_deb(), 3)
        unpacked = self.path("tarball")
        with tarfile.open(self.packages[".gz"]) as tarball:
            tarball.extractall(unpacked)
        check_no_test_hooks(self, unpacked, 3)

    def test_packages_are_the_same_bytes_when_made_again(self):
        again = packages_by_suffix(make_packages("DEB", self.path("deb2")) +
                                   make_packages("TGZ", self.path("tgz2")))
        for suffix, package in self.packages.items():
            with self.subTest(package=os.path.basename(package)):
                with open(package, "rb") as first, open(again[suffix], "rb") as second:
                    self.assertEqual(first.read(), second.read())
        with tarfile.open(self.packages[".gz"]) as tarball:
            members = tarball.getmembers()
        self.assertEqual([member.name for member in members],
                         sorted(member.name for member in members))
        self.assertEqual({(member.mtime, member.uid, member.gid) for member in members},
                         {(members[0].mtime, 0, 0)})

    def test_lintian_finds_no_error_and_no_warning(self):
        shown = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        text = shown.stdout.decode("utf-8")
        self.assertFalse(re.findall(r"^[EW]: .*$", text, re.M), text)
        self.assertEqual(shown.returncode, 0, text + shown.stderr.decode("utf-8"))

    def test_every_elf_file_is_hardened_as_debian_hardens(self):
        root = self.unpacked_deb()
        elf = []
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as file:
                    if file.read(4) == b"\x7fELF":
                        elf.append(path)
        self.assertEqual(len(elf), 3)
        # Debian 12's C runtime start files carry no CET notes, so the linked
        # files cannot show them: hardening-check is told so, and every object
        # of the build is checked for the protection it asked for instead.
        shown = subprocess.run(["hardening-check", "--nocfprotection"] + sorted(elf),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(shown.returncode, 0, shown.stdout.decode("utf-8"))

        objects = [path for path in glob.glob(os.path.join(BUILD_DIR, "**", "*.o"), recursive=True)
                   if "/CMakeFiles/" in path and "/tests/" not in path]
        self.assertTrue(objects)
        if checked(["dpkg", "--print-architecture"]).strip() == "amd64":
            for path in objects:
                notes = checked(["readelf", "-n", path])
                self.assertRegex(notes, r"x86 feature: IBT, SHSTK", path)

    def test_manual_pages_pass_mandoc_lint(self):
        root = self.unpacked_deb()
        for page in ("ostrelin", "kelodb"):
            with self.subTest(page=page):
                path = os.path.join(root, "usr/share/man/man1", page + ".1.gz")
                shown = subprocess.run(["mandoc", "-T", "lint", "-W", "all", path],
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                self.assertEqual((shown.returncode, shown.stdout.decode()), (0, ""))

    def test_copyright_and_changelog(self):
        root = self.unpacked_deb()
        docs = os.path.join(root, "usr/share/doc/ostrelin")
        with gzip.open(os.path.join(docs, "changelog.gz"), "rt", encoding="utf-8") as file:
            first = file.readline()
        self.assertEqual(first.split()[:2], ["ostrelin", "(%s)" % VERSION])
        with open(os.path.join(docs, "copyright"), encoding="utf-8") as file:
            text = file.read()
        self.assertTrue(text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("Copyright: 2026 the Ostrelin developers", text)
        self.assertIn("No licence is granted", text)
        self.assertRegex(text, r"Files: sqlite3\.c sqlite3\.h\n(.+\n)*License: public-domain")

    def test_scheduler_units_verify_and_old_reports_go(self):
        root = self.unpacked_deb()
        units = os.path.join(root, "usr/lib/systemd/system")
        # The targets the units name come from the host's systemd.
        for target in glob.glob("/usr/lib/systemd/system/*.target"):
            shutil.copy(target, units)
        shown = subprocess.run(["systemd-analyze", "verify", "--man=no", "--root=" + root,
                                os.path.join(units, "ostrelin-export.timer"),
                                os.path.join(units, "ostrelin-export.service")],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual((shown.returncode, shown.stdout.decode()), (0, ""))

        with open(os.path.join(units, "ostrelin-export.timer"), encoding="utf-8") as file:
            timer = file.read()
        self.assertIn("\nOnCalendar=daily\n", timer)
        self.assertIn("\nPersistent=true\n", timer)
        with open(os.path.join(units, "ostrelin-export.service"), encoding="utf-8") as file:
            service = file.read()
        self.assertIn("\nExecStart=/usr/bin/ostrelin -o:/var/lib/ostrelin/reports/\n", service)
        self.assertNotIn("[Install]", service, "started by the timer only")

        # The tmpfiles rule in a scratch root: the folder 0700, and a report
        # last written 91 days ago goes even when read today; a newer one stays.
        rule = os.path.join(root, "usr/lib/tmpfiles.d/ostrelin.conf")
        scratch = self.path("scratch")
        os.makedirs(scratch)
        checked(["systemd-tmpfiles", "--root=" + scratch, "--create", rule])
        reports = os.path.join(scratch, "var/lib/ostrelin/reports")
        self.assertEqual(os.stat(reports).st_mode & 0o7777, 0o700)
        day = 24 * 3600
        now = datetime.now().timestamp()
        for name, age in (("old.csv", 91), ("recent.csv", 89)):
            path = os.path.join(reports, name)
            open(path, "wb").close()
            os.utime(path, (now, now - age * day))
        checked(["systemd-tmpfiles", "--root=" + scratch, "--clean", rule])
        self.assertEqual(os.listdir(reports), ["recent.csv"])


def pe_characteristics(path):
    """The DllCharacteristics bits and the section names of a PE file."""
    listing = checked([OBJDUMP, "-p", "-h", path])
    bits = int(re.search(r"^DllCharacteristics\s+([0-9a-fA-F]+)", listing, re.M).group(1), 16)
    sections = set(re.findall(r"^\s+\d+\s+(\.\w+)\s", listing, re.M))
    return bits, sections


@unittest.skipUnless(WINDOWS, "Windows build only")
class WindowsZipTest(InstalledExportCase):
    def unpacked(self):
        """The ZIP's folder, unpacked into a folder of the test's named outside ASCII."""
        packages = make_packages("ZIP", self.path("zip"))
        self.assertEqual([os.path.basename(p) for p in packages], [WINDOWS_PACKAGE + ".zip"])
        top = WINDOWS_PACKAGE + "/"
        with zipfile.ZipFile(packages[0]) as archive:
            names = {name for name in archive.namelist() if not name.endswith("/")}
            self.assertEqual(names, {top + name for name in WINDOWS_FILES})
            archive.extractall(self.path(NON_ASCII_WORK + "unpacked"))
        return self.path(NON_ASCII_WORK + "unpacked", top)

    def test_unzipped_package_runs_from_a_folder_of_its_own(self):
        folder = self.unpacked()
        if SHIPS_STANDIN:
            self.check_export(folder, "Ostrelin.exe", "kelodb.exe")
            return
        # Where the product installs its library privately: the build's
        # stand-in under the product's identity, beside the program.
        shutil.copytree(os.path.join(BIN_DIR, ASSEMBLY), os.path.join(folder, ASSEMBLY))
        self.check_export(folder, "Ostrelin.exe", KELODB)

    def test_unzipped_files_carry_the_version_resource(self):
        check_version_resources(self, self.unpacked(), WINDOWS_PE_FILES)

    def test_unzipped_files_carry_no_test_hook(self):
        check_no_test_hooks(self, self.unpacked(), len(WINDOWS_PE_FILES))

    def test_zip_is_the_same_bytes_when_made_again(self):
        first = make_packages("ZIP", self.path("zip1"))[0]
        second = make_packages("ZIP", self.path("zip2"))[0]
        with open(first, "rb") as one, open(second, "rb") as two:
            self.assertEqual(one.read(), two.read())
        with zipfile.ZipFile(first) as archive:
            entries = archive.infolist()
        self.assertEqual([entry.filename for entry in entries],
                         sorted(entry.filename for entry in entries))
        self.assertEqual(len({entry.date_time for entry in entries}), 1)

    def test_task_definition_runs_the_export_daily_as_system_once_enabled(self):
        path = os.path.join(self.unpacked(), "Ostrelin-Export.xml")
        with open(path, "rb") as file:
            data = file.read()
        self.assertTrue(data.startswith(b"\xff\xfe"), "UTF-16LE with a byte order mark")
        text = data.decode("utf-16")
        self.assertNotIn("\n", text.replace("\r\n", ""), "CR LF line ends")
        task = ElementTree.fromstring(text.encode("utf-8").replace(b'encoding="UTF-16"', b""))
        ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
        self.assertEqual(task.findtext("t:Settings/t:Enabled", namespaces=ns), "false")
        self.assertEqual(task.findtext("t:Triggers/t:CalendarTrigger/t:ScheduleByDay/"
                                       "t:DaysInterval", namespaces=ns), "1")
        self.assertEqual(task.findtext("t:Principals/t:Principal/t:UserId", namespaces=ns),
                         "S-1-5-18")
        self.assertEqual(task.findtext("t:Actions/t:Exec/t:Command", namespaces=ns),
                         "%ProgramFiles%\\Ostrelin\\Ostrelin.exe")
        self.assertEqual(task.findtext("t:Actions/t:Exec/t:Arguments", namespaces=ns),
                         "-o:%ProgramData%\\Ostrelin\\Reports\\")

        # Wine's Task Scheduler takes the definition as Windows' would.
        name = "OstrelinExportTest"
        created = run("schtasks", ["/create", "/xml", native_path(path), "/tn", name, "/f"])
        self.assertEqual(created.code, 0, created.stdout + created.stderr)
        deleted = run("schtasks", ["/delete", "/tn", name, "/f"])
        self.assertEqual(deleted.code, 0, deleted.stdout + deleted.stderr)

    def test_shipped_binaries_ask_for_aslr_and_nx(self):
        self.assertTrue(OBJDUMP, "OSTRELIN_OBJDUMP names the PE objdump")
        folder = self.unpacked()
        high_entropy_va, dynamic_base, nx_compat = 0x20, 0x40, 0x100
        for name in sorted(WINDOWS_FILES):
            if not name.endswith((".exe", ".dll")):
                continue
            with self.subTest(file=name):
                bits, sections = pe_characteristics(os.path.join(folder, name))
                for flag in (high_entropy_va, dynamic_base, nx_compat):
                    self.assertTrue(bits & flag, "DllCharacteristics %#x lacks %#x" % (bits, flag))
                # ASLR moves only what carries its relocations.
                self.assertIn(".reloc", sections)

    def test_install_gives_the_packed_tree(self):
        prefix = self.path("prefix")
        checked([CMAKE, "--install", BUILD_DIR, "--prefix", prefix])
        self.assertEqual(files_under(prefix), WINDOWS_FILES)
        check_no_test_hooks(self, prefix, len(WINDOWS_PE_FILES))

    def test_shipped_pages_link_only_to_what_ships(self):
        broken, linked = broken_links(self.unpacked())
        self.assertEqual(broken, [])
        self.assertEqual(linked["README.md"], DOCUMENTS - {"README.md"})


if __name__ == "__main__":
    unittest.main()
