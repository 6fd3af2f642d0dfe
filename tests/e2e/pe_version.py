"""Reads the version resource of a PE file: the fixed numbers and the strings
of its StringFileInfo, as Explorer's Details tab shows them."""

import struct

RT_VERSION = 16


def _sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
    sections = []
    table = optional + optional_size
    for index in range(count):
        virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
            "<IIII", data, table + index * 40 + 8)
        sections.append((rva, max(virtual_size, raw_size), raw_offset))
    return resource_rva, resource_size, sections


def _offset(sections, rva):
    for start, size, raw in sections:
        if start <= rva < start + size:
            return rva - start + raw
    raise ValueError("RVA %#x outside every section" % rva)


def _entries(data, base, directory):
    named, numbered = struct.unpack_from("<12xHH", data, base + directory)
    for index in range(named + numbered):
        name, target = struct.unpack_from("<II", data, base + directory + 16 + index * 8)
        yield name, target


def _version_block(data, sections, resource_rva, resource_size):
    base = _offset(sections, resource_rva)
    for type_id, target in _entries(data, base, 0):
        if type_id != RT_VERSION or not target & 0x80000000:
            continue
        # Type, then name, then language: the first of each.
        _, target = next(_entries(data, base, target & 0x7FFFFFFF))
        _, target = next(_entries(data, base, target & 0x7FFFFFFF))
        rva, size = struct.unpack_from("<II", data, base + target)
        start = _offset(sections, rva)
        return data[start:start + size]
    return None


def _align(offset):
    return (offset + 3) & ~3


def _read_node(block, offset):
    """One VS_VERSIONINFO-style node: (key, value bytes, is_text, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", block, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[key_start:key_end].decode("utf-16-le")
    position = _align(key_end + 2)
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = block[position:position + value_bytes]
    position = _align(position + value_bytes)
    children = []
    while position < end:
        child = _read_node(block, position)
        children.append(child)
        position = _align(child[4])
    return key, value, kind == 1, children, end


def read_version(path):
    """{'fixed': (file version, product version) as 4-tuples, 'strings':
    {name: text}} or None when the file has no version resource."""
    with open(path, "rb") as handle:
        data = handle.read()
    resource_rva, resource_size, sections = _sections(data)
    if not resource_rva:
        return None
    block = _version_block(data, sections, resource_rva, resource_size)
    if block is None:
        return None
    key, value, _, children, _ = _read_node(block, 0)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", value, 0)[0] != 0xFEEF04BD:
        raise ValueError("malformed version resource")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", value, 8)

    def four(most, least):
        return (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)

    strings = {}
    for child_key, _, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, _, entries, _ in tables:
            for name, text, _, _, _ in entries:
                strings[name] = text.decode("utf-16-le").rstrip("\0")
    return {"fixed": (four(file_ms, file_ls), four(product_ms, product_ls)), "strings": strings}
