#!/usr/bin/env python3
"""Writes crafted and damaged zip archives for the bank-archive tests.

Usage: hostile_zips.py <output folder> <sandbox folder>

Each archive is <output folder>/<case>.zip. Names that point somewhere absolute point into the
sandbox folder, so a reader that followed them would write where the test can see it.
"""
import os
import struct
import sys
import zlib

LOCAL = 0x04034B50
CENTRAL = 0x02014B50
END = 0x06054B50
DOS_TIME = (12 << 11) | (30 << 5) | (14 // 2)  # 12:30:14
DOS_DATE = ((2020 - 1980) << 9) | (6 << 5) | 15  # 2020-06-15


class Entry:
    """One entry; every field a crafted case may want to bend has its own attribute."""

    def __init__(self, name, data=b"payload", **kw):
        self.name = name if isinstance(name, bytes) else name.encode()
        self.data = data
        self.method = kw.get("method", 0)
        self.stored = kw.get("stored", zlib.compress(data)[2:-4] if self.method == 8 else data)
        self.crc = kw.get("crc", zlib.crc32(data))
        self.size = kw.get("size", len(data))
        self.csize = kw.get("csize", len(self.stored))
        self.local_name = kw.get("local_name", self.name)
        self.local_size = kw.get("local_size", self.size)
        self.local_csize = kw.get("local_csize", self.csize)
        self.made_by = kw.get("made_by", (3 << 8) | 20)
        self.external = kw.get("external", 0o100644 << 16)
        self.flags = kw.get("flags", 0)
        self.offset = None  # set when written; may be overridden
        self.offset_override = kw.get("offset")


def local_header(e):
    return struct.pack("<IHHHHHIIIHH", LOCAL, 20, e.flags, e.method, DOS_TIME, DOS_DATE,
                       e.crc, e.local_csize, e.local_size, len(e.local_name), 0) + e.local_name


def build(entries, raw_prefix=b""):
    out = bytearray(raw_prefix)
    for e in entries:
        if e.offset_override is not None:
            e.offset = e.offset_override
            continue
        e.offset = len(out)
        out += local_header(e) + e.stored
    central = bytearray()
    for e in entries:
        central += struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, e.made_by, 20, e.flags, e.method,
                               DOS_TIME, DOS_DATE, e.crc, e.csize, e.size, len(e.name), 0, 0, 0,
                               0, e.external, e.offset) + e.name
    offset = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", END, 0, 0, len(entries), len(entries), len(central), offset, 0)
    return bytes(out)


def overlapping():
    # The first entry's data holds a complete second entry; both are listed centrally.
    inner = Entry("inner", b"inner data")
    inner_bytes = local_header(inner) + inner.stored
    outer = Entry("outer", inner_bytes)
    inner.offset_override = 30 + len(b"outer")
    return build([outer, inner])


def cases(sandbox):
    abs_name = os.path.join(sandbox, "abs")
    return {
        "parent": build([Entry("../x")]),
        "nested-parent": build([Entry("a/../../x")]),
        "absolute": build([Entry(abs_name)]),
        "double-slash": build([Entry("/" + abs_name)]),
        "dot-parent": build([Entry("./../x")]),
        "drive-backslash": build([Entry("C:\\x")]),
        "drive-relative": build([Entry("C:x")]),
        "backslash-parent": build([Entry("..\\..\\x")]),
        "parent-only": build([Entry("..")]),
        "empty-name": build([Entry(b"")]),
        "nul-in-name": build([Entry(b"a\x00/../../x")]),
        "name-64k": build([Entry(b"a" * 65535)]),
        "duplicate": build([Entry("x", b"first"), Entry("x", b"second")]),
        "local-name-differs": build([Entry("x", local_name=b"../x")]),
        "symlink": build([Entry("link", b"../../outside", external=0o120777 << 16)]),
        "fifo": build([Entry("fifo", b"", external=0o010644 << 16)]),
        "size-more-than-stored": build([Entry("a", b"abc", size=60, csize=60),
                                        Entry("b", b"second entry")]),
        "size-fewer-than-stored": build([Entry("a", b"abcdef", size=2, csize=2)]),
        "central-size-lies": build([Entry("a", b"abcdef", size=5, csize=5, local_size=6,
                                          local_csize=6)]),
        "deflated-size-lies": build([Entry("a", b"0123456789" * 10, method=8, size=10)]),
        "bad-crc": build([Entry("a", b"abcdef", crc=0x12345678)]),
        "overlapping": overlapping(),
        "encrypted": build([Entry("a", b"abcdef", flags=1)]),
        "offset-outside": build([Entry("a", offset=1 << 30)]),
        "truncated": build([Entry("a", b"x" * 100)])[:-30],
        # 64 MiB of zeros in about 64 KiB: sizes told honestly, and told as 1000 bytes.
        "bomb": build([Entry("Kit 000.kxrk", bytes(64 << 20), method=8)]),
        "bomb-small-claim": build([Entry("Kit 000.kxrk", bytes(64 << 20), method=8, size=1000)]),
        "garbage": b"PK\x05\x06" + b"\xff" * 18,
    }


def main():
    outdir, sandbox = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    for name, data in cases(sandbox).items():
        with open(os.path.join(outdir, name + ".zip"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
