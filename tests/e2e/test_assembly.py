"""The product build for a shared assembly's identity (Windows build only):
the identity the build was given is the one the program's manifest declares
and the stand-in's manifest carries; the stand-in installed under it into a
fresh Wine prefix's side-by-side store, or in a folder beside the program,
serves the export; with neither the program does not start. A malformed
identity stops the configure step."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from datetime import datetime, timedelta, timezone

from harness import (BIN_DIR, OSTRELIN, WINDOWS, TempDirTestCase, expected_row, host_name,
                     import_visits, native_path, read_report, run)
from test_windows import NS, embedded_manifest

IDENTITY = {
    "type": "win32",
    "name": os.environ.get("OSTRELIN_ASSEMBLY_NAME", ""),
    "version": os.environ.get("OSTRELIN_ASSEMBLY_VERSION", ""),
    "processorArchitecture": os.environ.get("OSTRELIN_ASSEMBLY_ARCHITECTURE", ""),
    "publicKeyToken": os.environ.get("OSTRELIN_ASSEMBLY_PUBLIC_KEY_TOKEN", ""),
    "language": os.environ.get("OSTRELIN_ASSEMBLY_LANGUAGE", ""),
}
NAME = IDENTITY["name"]
SOURCE_DIR = os.environ.get("OSTRELIN_SOURCE_DIR", "")
CMAKE = os.environ.get("OSTRELIN_CMAKE", "cmake")
TOOLCHAIN_FILE = os.environ.get("OSTRELIN_TOOLCHAIN_FILE", "")
IDENTITY_SCRIPT = os.path.join(SOURCE_DIR, "cmake", "AssemblyIdentity.cmake")
# The attributes an assemblyIdentity element may have, in a manifest's schema.
IDENTITY_ATTRIBUTES = {"type", "name", "version", "processorArchitecture", "publicKeyToken",
                       "language"}
VARIABLES = {"name": "NAME", "version": "VERSION", "publicKeyToken": "PUBLIC_KEY_TOKEN",
             "processorArchitecture": "ARCHITECTURE", "language": "LANGUAGE"}


def declared_identity(element):
    """An assemblyIdentity's attributes, with the absent token and language as ""."""
    found = element.find("v1:assemblyIdentity", NS)
    unknown = set(found.attrib) - IDENTITY_ATTRIBUTES
    if unknown:
        raise AssertionError("attributes outside the schema: %s" % sorted(unknown))
    return {key: found.get(key, "") for key in IDENTITY_ATTRIBUTES}


def check_identity(values):
    """cmake/AssemblyIdentity.cmake run as a script on the values given."""
    command = [CMAKE] + ["-DVUMOUTIL_ASSEMBLY_%s=%s" % (VARIABLES[key], value)
                         for key, value in values.items()] + ["-P", IDENTITY_SCRIPT]
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=120)


def store_key(identity):
    """The name of the identity's entry in the side-by-side store, as Wine
    looks for it: architecture, name (lower case), token, version, language."""
    return "%s_%s_%s_%s_%s_deadbeef" % (
        identity["processorArchitecture"], identity["name"].lower(),
        identity["publicKeyToken"].lower(), identity["version"],
        identity["language"].lower() or "none")


@unittest.skipUnless(WINDOWS, "Windows build only")
class IdentityTest(TempDirTestCase):
    def test_program_declares_the_identity_the_stand_in_carries(self):
        self.assertTrue(IDENTITY["publicKeyToken"], "the suite runs for a shared identity")
        program = ElementTree.fromstring(embedded_manifest(OSTRELIN))
        self.assertEqual(program.tag, "{%s}assembly" % NS["v1"])
        self.assertEqual(program.get("manifestVersion"), "1.0")
        # The program's own identity keeps Ostrelin's version, whatever the
        # library's is.
        own = program.find("v1:assemblyIdentity", NS)
        version = os.environ.get("OSTRELIN_VERSION", "").split(".")
        self.assertEqual((own.get("name"), own.get("version")),
                         ("Ostrelin", ".".join(version + ["0"] * (4 - len(version)))))
        self.assertNotEqual(own.get("version"), IDENTITY["version"])
        dependencies = program.findall("v1:dependency/v1:dependentAssembly", NS)
        self.assertEqual(len(dependencies), 1)
        self.assertEqual(declared_identity(dependencies[0]), IDENTITY)

        with open(os.path.join(BIN_DIR, NAME, NAME + ".manifest"), "rb") as file:
            data = file.read()
        self.assertTrue(data.startswith(b'<?xml version="1.0" encoding="UTF-8"'))
        data.decode("ascii")
        assembly = ElementTree.fromstring(data)
        self.assertEqual(assembly.get("manifestVersion"), "1.0")
        self.assertEqual(declared_identity(assembly), IDENTITY)
        self.assertEqual([entry.get("name") for entry in assembly.findall("v1:file", NS)],
                         ["VumoUtil.dll"])

        # The declared identity, read back from the bytes, passes the rules
        # the configure step applies.
        checked = check_identity({key: value for key, value in
                                  declared_identity(dependencies[0]).items() if key != "type"})
        self.assertEqual(checked.returncode, 0, checked.stdout.decode())

    def test_malformed_identities_are_refused_with_the_rule(self):
        good = {key: IDENTITY[key] for key in VARIABLES}
        self.assertEqual(check_identity(good).returncode, 0)
        cases = [
            ("publicKeyToken", "0f1e2d3c4b5a697", "16 hexadecimal digits"),
            ("publicKeyToken", "0f1e2d3c4b5a69781", "16 hexadecimal digits"),
            ("publicKeyToken", "0f1e2d3c4b5a697g", "16 hexadecimal digits"),
            ("version", "1.0.0", "four numbers"),
            ("version", "1.0.0.65536", "four numbers"),
            ("version", "1.0.-1.0", "four numbers"),
            ("version", "1.0.0.0.0", "four numbers"),
            ("name", "", "an assembly name"),
            ("name", "Kelo VumoUtil", "an assembly name"),
            ("name", 'Kelo."VumoUtil"', "an assembly name"),
            ("name", "Kelo.<Vumo>&Util", "an assembly name"),
            ("name", "Kelo..VumoUtil", "an assembly name"),
            ("name", "Kelo\\VumoUtil", "an assembly name"),
            ("processorArchitecture", "x86", "own architecture"),
            ("language", "e", "a language tag"),
            ("language", "en_US", "a language tag"),
            ("language", 'en"', "a language tag"),
        ]
        for key, value, rule in cases:
            with self.subTest(attribute=key, value=value):
                refused = check_identity(dict(good, **{key: value}))
                text = refused.stdout.decode("utf-8", errors="replace")
                self.assertNotEqual(refused.returncode, 0, text)
                self.assertIn("VUMOUTIL_ASSEMBLY_%s is" % VARIABLES[key], text)
                self.assertIn(rule, " ".join(text.split()))
        for key, value in [("publicKeyToken", ""), ("publicKeyToken", "ABCDEF0123456789"),
                           ("language", "en-US"), ("language", "*"), ("version", "65535.0.0.0"),
                           ("name", "Kelo-Vumo_Util.2")]:
            with self.subTest(accepted=key, value=value):
                accepted = check_identity(dict(good, **{key: value}))
                self.assertEqual(accepted.returncode, 0, accepted.stdout.decode())

    def test_configure_stops_on_a_malformed_token(self):
        build = self.path("build")
        configured = subprocess.run(
            [CMAKE, "-S", SOURCE_DIR, "-B", build, "-G", "Ninja",
             "-DCMAKE_TOOLCHAIN_FILE=" + TOOLCHAIN_FILE, "-DOSTRELIN_TESTS=OFF",
             "-DVUMOUTIL_ASSEMBLY_PUBLIC_KEY_TOKEN=0f1e2d3c4b5a69"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        text = configured.stdout.decode("utf-8", errors="replace")
        self.assertNotEqual(configured.returncode, 0, text)
        self.assertIn('VUMOUTIL_ASSEMBLY_PUBLIC_KEY_TOKEN is "0f1e2d3c4b5a69"', text)
        self.assertFalse(os.path.exists(os.path.join(build, "build.ninja")))


@unittest.skipUnless(WINDOWS, "Windows build only")
class BindingTest(TempDirTestCase):
    """Each case in a folder holding only the program (and the assembly's
    folder where the case has it), against one fresh Wine prefix for the
    suite whose side-by-side store holds the stand-in only while a case
    needs it."""

    @classmethod
    def setUpClass(cls):
        cls._prefix_home = tempfile.TemporaryDirectory(prefix="ostrelin-sxs-")
        cls.prefix = os.path.join(cls._prefix_home.name, "prefix")
        made = run("--boot", [], env={"OSTRELIN_WINEPREFIX": cls.prefix})
        if made.code != 0:
            raise AssertionError("wine-run --boot: " + made.stdout + made.stderr)

    @classmethod
    def tearDownClass(cls):
        # The prefix's server lingers after its last program: it is ended
        # before the prefix goes.
        run("--end-server", [], env={"OSTRELIN_WINEPREFIX": cls.prefix})
        cls._prefix_home.cleanup()

    def setUp(self):
        super().setUp()
        self.datastore = self.path("datastore.db")
        now = datetime.now(timezone.utc).replace(microsecond=0)
        self.visits = [("S-1-5-18", "https://example.org/shared?a=1", now - timedelta(days=1),
                        True, [42])]
        import_visits(self, self.datastore, self.visits)
        self.folder = self.path("Ostrelin")
        os.makedirs(self.folder)
        shutil.copy2(OSTRELIN, self.folder)
        self.program = os.path.join(self.folder, os.path.basename(OSTRELIN))

    def store(self, *parts):
        return os.path.join(self.prefix, "drive_c", "windows", "winsxs", *parts)

    def install_shared(self):
        """The stand-in under the identity, in the prefix's side-by-side store."""
        key = store_key(IDENTITY)
        os.makedirs(self.store("manifests"), exist_ok=True)
        shutil.copy2(os.path.join(BIN_DIR, NAME, NAME + ".manifest"),
                     self.store("manifests", key + ".manifest"))
        os.makedirs(self.store(key))
        shutil.copy2(os.path.join(BIN_DIR, NAME, "VumoUtil.dll"), self.store(key))
        self.addCleanup(shutil.rmtree, self.store(key))
        self.addCleanup(os.remove, self.store("manifests", key + ".manifest"))
        return key

    def export(self):
        """Runs the copied program in the suite's prefix, with Wine's record
        of every library it loads."""
        report = self.path("report.csv")
        result = run(self.program, ["-a", "-o:" + native_path(report)], cwd=self.folder,
                     env={"OSTRELIN_WINEPREFIX": self.prefix, "WINEDEBUG": "+loaddll",
                          "KELO_DATASTORE": native_path(self.datastore), "TZ": "UTC"})
        # Wine's trace doubles each backslash of a path.
        loaded = [path.replace("\\\\", "\\") for path in
                  re.findall(r'Loaded L"([^"]*\\\\VumoUtil\.dll)"', result.stderr, re.I)]
        return result, report, loaded

    def check_report(self, result, report):
        self.assertEqual(result.code, 0, result.stdout + result.stderr)
        expected = [expected_row(host_name(), "ALL", url, moment, allowed, categories,
                                 timezone.utc)
                    for _, url, moment, allowed, categories in self.visits]
        self.assertEqual(read_report(report), expected)

    def test_shared_assembly_in_the_store_serves_a_folder_without_one(self):
        key = self.install_shared()
        self.assertEqual(sorted(os.listdir(self.folder)), [os.path.basename(OSTRELIN)])
        result, report, loaded = self.export()
        self.check_report(result, report)
        self.assertEqual([path.lower() for path in loaded],
                         ["c:\\windows\\winsxs\\%s\\vumoutil.dll" % key.lower()])

    def test_private_assembly_beside_the_program(self):
        self.assertFalse(os.path.exists(self.store(store_key(IDENTITY))))
        shutil.copytree(os.path.join(BIN_DIR, NAME), os.path.join(self.folder, NAME))
        result, report, loaded = self.export()
        self.check_report(result, report)
        self.assertEqual([path.lower() for path in loaded],
                         [native_path(os.path.join(self.folder, NAME, "VumoUtil.dll")).lower()])

    def test_without_the_assembly_the_program_does_not_start(self):
        self.assertFalse(os.path.exists(self.store(store_key(IDENTITY))))
        result, report, loaded = self.export()
        self.assertNotEqual(result.code, 0)
        self.assertEqual((result.stdout, loaded), ("", []))
        self.assertFalse(os.path.exists(report))
        # What Wine says then (Windows itself refuses the start with its
        # side-by-side configuration error): the assembly is not found, so
        # neither is the library the program imports.
        self.assertIn('Could not find dependent assembly L"%s" (%s)' % (NAME, IDENTITY["version"]),
                      result.stderr)
        self.assertRegex(result.stderr, r"Library VumoUtil\.dll \(which is needed by "
                                        r"L\"[^\"]*Ostrelin\.exe\"\) not found")
