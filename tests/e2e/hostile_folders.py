"""Runs a command (the Windows platform tests under Wine) with what a Windows
program there cannot make itself, for the report file's cases of
tests/platform/Win32ReportFileTest.cpp, and removes it afterwards:

- OSTRELIN_UNIX_LINKS: a folder holding, for each write path (direct,
  buffered) and kind (file, dangling, folder), KIND/out/r.csv, a Unix
  symbolic link to KIND/elsewhere/victim ("secret"), KIND/elsewhere/absent
  or KIND/elsewhere;
- OSTRELIN_SMALL_DISKS: the folders of a small tmpfs and a small ext4,
  separated by ';' (root only; OSTRELIN_NO_SMALL_DISK says why one is
  missing).

    python3 hostile_folders.py COMMAND [ARGUMENT...]

The exit status is the command's."""

import os
import subprocess
import sys
import tempfile

from small_disk import SmallDisk

# Far less than a report's chunk (4 MiB).
SMALL_DISKS = (("tmpfs", 256 * 1024), ("ext4", 1024 * 1024))


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def make_links(root):
    for how in ("direct", "buffered"):
        for kind in ("file", "dangling", "folder"):
            out = os.path.join(root, how, kind, "out")
            elsewhere = os.path.join(root, how, kind, "elsewhere")
            os.makedirs(out)
            os.makedirs(elsewhere)
            target = {"file": os.path.join(elsewhere, "victim"),
                      "dangling": os.path.join(elsewhere, "absent"),
                      "folder": elsewhere}[kind]
            if kind == "file":
                with open(target, "wb") as victim:
                    victim.write(b"secret")
            os.symlink(target, os.path.join(out, "r.csv"))


def main(command):
    with tempfile.TemporaryDirectory(prefix="ostrelin-hostile-") as root:
        links = os.path.join(root, "links")
        make_links(links)
        environment = dict(os.environ, OSTRELIN_UNIX_LINKS=windows_path(links))
        mounted = []
        try:
            missing = []
            for kind, size in SMALL_DISKS:
                folder = os.path.join(root, kind)
                os.mkdir(folder)
                disk = SmallDisk(folder, kind, size, os.path.join(root, kind + ".img"))
                reason = disk.mount()
                if reason is None:
                    mounted.append(disk)
                else:
                    missing.append(reason)
                    print("hostile_folders.py: " + reason, flush=True)
            if mounted:
                environment["OSTRELIN_SMALL_DISKS"] = ";".join(
                    windows_path(disk.folder) for disk in mounted)
            if missing:
                environment["OSTRELIN_NO_SMALL_DISK"] = "; ".join(missing)
            return subprocess.run(command, env=environment).returncode
        finally:
            for disk in mounted:
                disk.unmount()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
