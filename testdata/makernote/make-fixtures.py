#!/usr/bin/env python3
"""Builds the small maker-note fixtures of this folder (seeds of the maker-note
fuzz target).

Each file carries a maker note of the maker's cameras with the tags its readers
decode, filled with deterministic pseudo-random values of plausible sizes (the
camera facts are not real; the model id 90227 is of no camera):

- torvex-short-mm.tif: big-endian TIFF, the six-byte header, offsets from the
  TIFF header;
- torvex-long-ii.tif: little-endian TIFF, the ten-byte header, offsets from the
  maker note's first byte;
- torvex-private.dng: a DNG whose DNGPrivateData holds the maker note, offsets
  from the private data's first byte;
- kestu-ii.tif: the compact cameras' maker note, offsets from the TIFF header.

Run it from anywhere; it rewrites the fixtures in place.
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

BYTE, ASCII, SHORT, LONG, UNDEFINED, SSHORT = 1, 2, 3, 4, 7, 8


def torvex_entries(rng, e):
    """(id, type, count, value bytes) of the maker note, sorted by id."""
    entries = [(5, LONG, 1, struct.pack(e + "I", 90227))]
    for tag in (0, 51, 52, 62, 63, 92, 107, 111, 112, 113, 121, 123, 125, 133, 136, 140, 141, 142, 145, 147,
                151, 152, 505, 1026):
        n = 4096 if tag == 1026 else 24
        entries.append((tag, BYTE, n, bytes(rng.randrange(256) for _ in range(n))))
    sizes = {538: 80, 539: 256, 541: 18, 542: 8, 544: 59, 545: 34, 554: 20, 556: 46, 557: 81, 583: 128,
             591: 128, 1027: 512, 1028: 256, 1030: 256, 1036: 256, 519: 64, 566: 64}
    for tag in (6, 7, 39, 82, 91, 105, 106, 149, 150, 540, 546, 547, 555, 565, 573, 574, 579, 1033, 83, 84,
                85, 86, 87, 88, 89) + tuple(sizes):
        n = sizes.get(tag, 4 if 83 <= tag <= 89 else 32)
        entries.append((tag, UNDEFINED, n, bytes(rng.randrange(256) for _ in range(n))))
    # The partner calibration block: big-endian 32-bit values from byte 7424.
    partner = bytearray(rng.randrange(256) for _ in range(7792))
    for k in range(7424, 7792, 4):
        partner[k:k + 4] = struct.pack(">i", rng.randrange(-70000, 70000))
    entries.append((1023, UNDEFINED, len(partner), bytes(partner)))
    # Pixel defects: a count and that many words (x, y, length, kind).
    for tag in (1024, 1025):
        words = [(rng.randrange(64) | rng.randrange(48) << 12 | (1 + rng.randrange(3)) << 24 | rng.randrange(5) << 29)
                 for _ in range(5)]
        entries.append((tag, UNDEFINED, 24, struct.pack(e + "6I", 5, *words)))
    # Plausible counts at the start of the list records.
    for i, (tag, t, n, v) in enumerate(entries):
        if tag == 539:
            entries[i] = (tag, t, n, struct.pack(e + "I", 14) + v[4:])
        elif tag == 545:
            entries[i] = (tag, t, n, struct.pack(e + "H", 3) + v[2:])
        elif tag in (556, 557):
            entries[i] = (tag, t, n, bytes([3]) + v[1:])
    for tag in (9, 11, 14, 24, 53, 56, 57, 73, 127, 157, 512, 513, 525, 526, 527, 528, 529, 530, 531, 532):
        entries.append((tag, SHORT, 4, b"".join(struct.pack(e + "H", rng.randrange(65536)) for _ in range(4))))
    for tag in (22, 515, 516):
        n = 9 if tag != 22 else 2
        entries.append((tag, SSHORT, n, b"".join(struct.pack(e + "h", rng.randrange(-300, 300)) for _ in range(n))))
    for tag in (18, 29, 126):
        entries.append((tag, LONG, 1, struct.pack(e + "I", rng.randrange(1 << 16))))
    for tag, text in ((558, b"Artist\0"), (559, b"Copyright\0"), (560, b"Software\0")):
        entries.append((tag, ASCII, len(text), text))
    return sorted(entries)


def kestu_entries(e):
    entries = [(0x1001, SHORT, 1, struct.pack(e + "H", 2)), (0x1003, SHORT, 1, struct.pack(e + "H", 11)),
               (0x1004, SHORT, 2, struct.pack(e + "HH", 0xFFF8, 3)), (0x100B, 10, 1, struct.pack(e + "ii", -1, 3)),
               (0x100C, 5, 1, struct.pack(e + "II", 96, 1)), (0x1010, SHORT, 1, struct.pack(e + "H", 19)),
               (0x1012, LONG, 1, struct.pack(e + "I", 6)), (0x1307, LONG, 1, struct.pack(e + "I", 5600))]
    for tag in range(0x1300, 0x131F):
        entries.append((tag, LONG, 1, struct.pack(e + "I", 1024 + 37 * (tag - 0x1300))))
    return sorted(entries)


def ifd(entries, e, first_value, base):
    """The IFD bytes and its value area; out-of-line values start at first_value
    (a position within the block) and their stored offsets add base."""
    out = struct.pack(e + "H", len(entries))
    values = b""
    for tag, t, n, v in entries:
        if len(v) <= 4:
            out += struct.pack(e + "HHI", tag, t, n) + v.ljust(4, b"\0")
        else:
            out += struct.pack(e + "HHII", tag, t, n, first_value + len(values) + base)
            values += v + (b"\0" if len(v) % 2 else b"")
    return out + struct.pack(e + "I", 0) + values


def note(header, entries, e, base):
    first = len(header) + 2 + 12 * len(entries) + 4
    return header + ifd(entries, e, first, base)


def tiff(big, ifd0, make_note=None, private=None):
    """A TIFF of IFD 0 (with DNGPrivateData when private is given) and, when
    make_note is given, an Exif IFD whose MakerNote is make_note(position)."""
    e = ">" if big else "<"
    head = (b"MM" if big else b"II") + struct.pack(e + "HI", 42, 8)
    entries = list(ifd0)
    if private:
        entries.append((50740, BYTE, len(private), private))

    def block0(exif_at):
        es = entries + ([(34665, LONG, 1, struct.pack(e + "I", exif_at))] if make_note else [])
        es.sort()
        return ifd(es, e, 8 + 2 + 12 * len(es) + 4, 0)

    exif_at = 8 + len(block0(0))
    exif_at += exif_at % 2
    body = head + block0(exif_at)
    body += b"\0" * (exif_at - len(body))
    if make_note:
        note_at = exif_at + 2 + 12 + 4
        mn = make_note(note_at)
        body += ifd([(37500, UNDEFINED, len(mn), mn)], e, note_at, 0)
    return body


def size_entries(e):
    return [(256, SHORT, 1, struct.pack(e + "H", 64)), (257, SHORT, 1, struct.pack(e + "H", 48))]


def ascii_entry(tag, text):
    return (tag, ASCII, len(text) + 1, text.encode() + b"\0")


def main():
    rng = random.Random(8101)
    fixtures = {}
    fixtures["torvex-short-mm.tif"] = tiff(
        True, [ascii_entry(271, "TORVEX"), ascii_entry(272, "Fixture")] + size_entries(">"),
        lambda at: note(b"KVT\0MM", torvex_entries(rng, ">"), ">", at))
    fixtures["torvex-long-ii.tif"] = tiff(
        False, [ascii_entry(271, "TORVEX"), ascii_entry(272, "Fixture")] + size_entries("<"),
        lambda at: note(b"TORVEX \0II", torvex_entries(rng, "<"), "<", 0))
    dng_entries = torvex_entries(rng, ">")
    fixtures["torvex-private.dng"] = tiff(
        False, [ascii_entry(271, "TORVEX"), ascii_entry(272, "Fixture"), (50706, BYTE, 4, bytes([1, 4, 0, 0])),
                ascii_entry(50708, "Fixture DNG")], None,
        private=note(b"TORVEX \0MM", dng_entries, ">", 0))
    fixtures["kestu-ii.tif"] = tiff(
        False, [ascii_entry(271, "TORVEX"), ascii_entry(272, "Compact")],
        lambda at: note(b"Kestu\0\0\0", kestu_entries("<"), "<", at))
    for name, data in fixtures.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
