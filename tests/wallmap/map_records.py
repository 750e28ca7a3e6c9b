#!/usr/bin/env python3
"""An independent reader and writer of the e-map's record files.

  map_records.py dump maps|devs FILE   prints one JSON object per record and
                                       checks that every text is zero-filled
                                       after its terminator
  map_records.py make maps|devs FILE   writes the records given as JSON lines
                                       on standard input
"""
import json
import struct
import sys

LAYOUTS = {
    # name: (struct format, field names); little-endian, no padding
    "maps": ("<i1024s1024s1024sii", ["bSubMap", "szMapName", "szImagePath", "szParentMap", "x", "y"]),
    "devs": ("<1024s256siii", ["szMapName", "szDevName", "nAlarm", "x", "y"]),
}


def text_of(raw):
    head, _, tail = raw.partition(b"\0")
    if tail.strip(b"\0"):
        raise SystemExit("bytes after the terminator are not zero")
    return head.decode("latin-1")


def dump(kind, path):
    fmt, names = LAYOUTS[kind]
    size = struct.calcsize(fmt)
    data = open(path, "rb").read()
    if len(data) % size:
        raise SystemExit("file is not whole records: %d bytes" % len(data))
    for at in range(0, len(data), size):
        values = struct.unpack_from(fmt, data, at)
        record = {}
        for name, value in zip(names, values):
            record[name] = text_of(value) if isinstance(value, bytes) else value
        print(json.dumps(record, sort_keys=True))


def make(kind, path):
    fmt, names = LAYOUTS[kind]
    out = b""
    for line in sys.stdin:
        if not line.strip():
            continue
        record = json.loads(line)
        values = []
        for name in names:
            value = record.get(name, 0 if not name.startswith("sz") else "")
            values.append(value.encode("latin-1") if isinstance(value, str) else value)
        out += struct.pack(fmt, *values)
    open(path, "wb").write(out)


if __name__ == "__main__":
    mode, kind, path = sys.argv[1:4]
    (dump if mode == "dump" else make)(kind, path)
