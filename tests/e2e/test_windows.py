"""The Windows program's manifest and its private assembly (Windows build only)."""

import os
import re
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree
from datetime import datetime, timezone

from harness import (BIN_DIR, KELODB, OSTRELIN, WINDOWS, TempDirTestCase, native_path, run,
                     visit_line)
from pe_version import read_version
from test_cli import USAGE

# The object library's assembly as the build names it (the stand-in's by default).
ASSEMBLY = os.environ.get("OSTRELIN_ASSEMBLY_NAME") or "Kelo.VumoUtil"
NS = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3"}
WINDRES = os.environ.get("OSTRELIN_WINDRES", "")
VERSION = os.environ.get("OSTRELIN_VERSION", "")
SHIPPED_PE_FILES = ("Ostrelin.exe", "kelodb.exe", ASSEMBLY + "/VumoUtil.dll")


def check_version_resources(testcase, folder, names=SHIPPED_PE_FILES):
    """Every shipped PE file names the product, its version (the project's),
    itself and its maker, as Explorer's Details tab shows them."""
    testcase.assertRegex(VERSION, r"^\d+(\.\d+){0,3}$", "OSTRELIN_VERSION is the project's")
    numbers = tuple(int(part) for part in VERSION.split("."))
    numbers += (0,) * (4 - len(numbers))
    for name in names:
        with testcase.subTest(file=name):
            found = read_version(os.path.join(folder, name))
            testcase.assertIsNotNone(found, "no version resource")
            testcase.assertEqual(found["fixed"], (numbers, numbers))
            strings = found["strings"]
            testcase.assertEqual(strings.get("ProductName"), "Ostrelin")
            testcase.assertEqual(strings.get("FileVersion"), VERSION)
            testcase.assertEqual(strings.get("ProductVersion"), VERSION)
            testcase.assertEqual(strings.get("OriginalFilename"), os.path.basename(name))
            testcase.assertTrue(strings.get("FileDescription"))
            testcase.assertIn("the Ostrelin developers", strings.get("LegalCopyright", ""))


def embedded_manifest(program):
    """The text of resource type 24, id 1, as windres decompiles it."""
    listing = subprocess.run([WINDRES, "--input", program, "--output-format", "rc"],
                             check=True, stdout=subprocess.PIPE).stdout.decode("utf-8")
    block = re.search(r"^1 24\b.*?^BEGIN\n(.*?)^END", listing, re.M | re.S)
    if block is None:
        return None
    text = ""
    for line in block.group(1).splitlines():
        piece = line.strip()
        if piece.startswith('"') and piece.endswith('"'):
            text += piece[1:-1].replace('""', '"').replace("\\n", "\n").replace("\\t", "\t")
    return text


def identity(element):
    found = element.find("v1:assemblyIdentity", NS)
    return {key: found.get(key) for key in ("type", "name", "version", "processorArchitecture")}


@unittest.skipUnless(WINDOWS, "Windows build only")
class ManifestTest(TempDirTestCase):
    def test_manifest_asks_for_the_invoker_and_the_assembly(self):
        self.assertTrue(WINDRES, "OSTRELIN_WINDRES names the resource compiler")
        text = embedded_manifest(OSTRELIN)
        self.assertIsNotNone(text, "no resource 1 of type 24")
        root = ElementTree.fromstring(text)
        level = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/"
                          "v3:requestedExecutionLevel", NS)
        self.assertEqual(level.get("level"), "asInvoker")

        dependencies = root.findall("v1:dependency/v1:dependentAssembly", NS)
        self.assertEqual(len(dependencies), 1)
        with open(os.path.join(BIN_DIR, ASSEMBLY, ASSEMBLY + ".manifest"), "rb") as file:
            assembly = ElementTree.fromstring(file.read())
        self.assertEqual(identity(dependencies[0]), identity(assembly))
        self.assertEqual(identity(assembly)["name"], ASSEMBLY)
        files = [entry.get("name") for entry in assembly.findall("v1:file", NS)]
        self.assertEqual(files, ["VumoUtil.dll"])

    def test_every_shipped_file_carries_the_version_resource(self):
        check_version_resources(self, BIN_DIR)

    def test_redirected_output_ends_each_line_with_cr_lf(self):
        usage = run(OSTRELIN, ["-h"])
        self.assertEqual(usage.raw_stdout, USAGE.replace("\n", "\r\n").encode("utf-8"))
        missing = run(OSTRELIN, ["-o:" + native_path(self.path("r.csv"))],
                      env={"KELO_DATASTORE": native_path(self.path("none.db"))})
        self.assertEqual(missing.code, 1)
        self.assertTrue(missing.raw_stdout.endswith(b"whith errors\r\n"), missing.raw_stdout)
        self.assertNotIn(b"\r\r", missing.raw_stdout)

    def test_a_copied_folder_starts_only_with_the_assembly(self):
        shutil.copy2(OSTRELIN, self.dir)
        shutil.copytree(os.path.join(BIN_DIR, ASSEMBLY), self.path(ASSEMBLY))
        self.assertFalse(os.path.exists(self.path("VumoUtil.dll")))
        program = self.path(os.path.basename(OSTRELIN))

        started = run(program, ["-h"], cwd=self.dir)
        self.assertEqual((started.code, started.stdout), (0, USAGE))

        os.remove(self.path(ASSEMBLY, ASSEMBLY + ".manifest"))
        refused = run(program, ["-h"], cwd=self.dir)
        self.assertNotEqual(refused.code, 0)
        self.assertEqual(refused.stdout, "")


if __name__ == "__main__":
    unittest.main()


@unittest.skipUnless(WINDOWS, "Windows build only")
class KelodbStandardInputTest(TempDirTestCase):
    def test_ctrl_z_is_a_bad_line_not_the_end_of_the_input(self):
        moment = datetime(2026, 3, 7, 16, 5, 9, tzinfo=timezone.utc)
        line = visit_line("S-1-5-18", "https://example.org/", moment)
        datastore = self.path("d.db")
        for name, data, code, stderr in [
                ("CR LF line ends", (line + "\r\n" + line + "\r\n").encode(), 0, ""),
                ("Ctrl+Z between lines", (line + "\r\n\x1a\r\n" + line + "\n").encode(), 2,
                 "line 2: "),
        ]:
            with self.subTest(case=name):
                if os.path.exists(datastore):
                    os.remove(datastore)
                result = run(KELODB, ["import", "--db", native_path(datastore), "-"], stdin=data)
                self.assertEqual(result.code, code, result.stderr)
                self.assertTrue(result.stderr.startswith(stderr), result.stderr)
                stats = run(KELODB, ["stats", "--db", native_path(datastore)])
                self.assertIn("total\t%d\t" % (2 if code == 0 else 0), stats.stdout)
