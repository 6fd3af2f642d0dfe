"""The marks of the stand-in's test hooks in a built file: the settings the
read pause and the leak check read, and the hooks' functions. A file of a
build without the hooks holds none of them."""

import os
import re
import subprocess

HOOK_STRINGS = ("KELO_READ_PAUSE", "KELO_LEAK_CHECK")
EXPORTED_HOOKS = ("LiveObjectCount", "SetReadPauseForTests")
HOOK_SYMBOLS = EXPORTED_HOOKS + ("CountObjectCreated", "CountObjectDestroyed", "PauseInsideRead")
OBJDUMP = os.environ.get("OSTRELIN_OBJDUMP", "")


def binary_kind(path):
    """"elf", "pe" or None, from the file's first bytes."""
    with open(path, "rb") as file:
        magic = file.read(4)
    if magic == b"\x7fELF":
        return "elf"
    if magic[:2] == b"MZ":
        return "pe"
    return None


def binaries_under(root):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if not os.path.islink(path) and binary_kind(path):
                found.append(path)
    return sorted(found)


def hook_strings(path):
    """Every hook's setting or function name anywhere in the file's bytes."""
    with open(path, "rb") as file:
        data = file.read()
    return sorted(mark for mark in HOOK_STRINGS + HOOK_SYMBOLS if mark.encode() in data)


def symbol_listing(path):
    """The file's symbol tables as its system's tools list them: the dynamic
    and the static ones of an ELF file, the export and COFF symbol tables of a
    PE file."""
    if binary_kind(path) == "elf":
        command = ["readelf", "-W", "--syms", "--dyn-syms", path]
    else:
        command = [OBJDUMP or "objdump", "-p", "-t", path]
    return subprocess.run(command, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE).stdout.decode("utf-8", errors="replace")


def hook_symbols(path):
    listing = symbol_listing(path)
    return sorted(name for name in HOOK_SYMBOLS if re.search(re.escape(name), listing))


def hooks_in(path):
    """What of the hooks the file carries, by strings and by symbols."""
    return {"strings": hook_strings(path), "symbols": hook_symbols(path)}
