#!/usr/bin/env python3
"""Joins PNG images into one Windows icon file (.ico holding PNG entries, as Windows Vista and later read).

    make-ico.py OUTPUT.ico IMAGE.png...
"""
import struct
import sys


def main(out, images):
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for path in images:
        data = open(path, "rb").read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise SystemExit(f"{path}: not a PNG file")
        width, height = struct.unpack(">II", data[16:24])
        # A side of 256 is written as 0.
        entries.append(struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset))
        blobs.append(data)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)))
        f.writelines(entries)
        f.writelines(blobs)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2:])
