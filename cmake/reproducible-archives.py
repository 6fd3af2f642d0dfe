#!/usr/bin/env python3
"""Rewrites CPack's packages so that the same tree gives the same bytes: members
sorted by name, every time stamp the given epoch, owner root, compressors
without names or times of their own. Handles .deb (both of its tarballs),
.tar.gz and .zip, in place.

Usage: reproducible-archives.py EPOCH PACKAGE...
"""

import gzip
import io
import lzma
import sys
import tarfile
import time
import zipfile


def rewrite_tar(raw, epoch):
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(raw), mode="r:") as source, \
            tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as target:
        for member in sorted(source.getmembers(), key=lambda member: member.name):
            member.mtime = epoch
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            member.pax_headers = {}
            target.addfile(member, source.extractfile(member) if member.isfile() else None)
    return out.getvalue()


def decompress(name, data):
    if name.endswith(".gz"):
        return gzip.decompress(data)
    if name.endswith(".xz"):
        return lzma.decompress(data)
    if name.endswith(".tar"):
        return data
    raise ValueError("%s: unknown compression" % name)


def compress(name, data):
    if name.endswith(".gz"):
        return gzip.compress(data, compresslevel=9, mtime=0)
    if name.endswith(".xz"):
        return lzma.compress(data, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC64)
    return data


def rewrite_compressed_tar(name, data, epoch):
    return compress(name, rewrite_tar(decompress(name, data), epoch))


def read_ar(data):
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("not an ar archive")
    members = []
    position = 8
    while position < len(data):
        header = data[position:position + 60]
        name = header[:16].decode("ascii").rstrip()
        size = int(header[48:58].decode("ascii"))
        start = position + 60
        members.append((name, data[start:start + size]))
        position = start + size + (size & 1)
    return members


def write_ar(members, epoch):
    out = [b"!<arch>\n"]
    for name, content in members:
        header = "%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (name, epoch, 0, 0, "100644", len(content))
        out.append(header.encode("ascii"))
        out.append(content)
        if len(content) & 1:
            out.append(b"\n")
    return b"".join(out)


def rewrite_deb(data, epoch):
    # The member order is dpkg's own (debian-binary, control, data): kept.
    members = []
    for name, content in read_ar(data):
        if ".tar" in name:
            content = rewrite_compressed_tar(name.rstrip("/"), content, epoch)
        members.append((name, content))
    return write_ar(members, epoch)


def rewrite_zip(data, epoch):
    # ZIP times are local times without a zone, from 1980 on: the epoch in UTC.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as source, zipfile.ZipFile(out, "w") as target:
        for info in sorted(source.infolist(), key=lambda info: info.filename):
            entry = zipfile.ZipInfo(info.filename, date_time=stamp)
            entry.create_system = 3
            entry.external_attr = info.external_attr
            entry.compress_type = zipfile.ZIP_STORED if info.is_dir() else zipfile.ZIP_DEFLATED
            target.writestr(entry, source.read(info), compresslevel=9)
    return out.getvalue()


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    epoch = int(arguments[0])
    for path in arguments[1:]:
        with open(path, "rb") as handle:
            data = handle.read()
        if path.endswith(".deb"):
            data = rewrite_deb(data, epoch)
        elif path.endswith(".zip"):
            data = rewrite_zip(data, epoch)
        elif path.endswith((".tar.gz", ".tar.xz", ".tar")):
            data = rewrite_compressed_tar(path, data, epoch)
        else:
            print("reproducible-archives: %s: unknown package type" % path, file=sys.stderr)
            return 1
        with open(path, "wb") as handle:
            handle.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
