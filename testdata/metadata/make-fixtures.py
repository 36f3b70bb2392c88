#!/usr/bin/env python3
"""Builds the small metadata fixtures of this folder.

A minimal baseline JPEG (8x8 grey) and a minimal uncompressed RGB TIFF in both
byte orders are written by this script; exiftool then adds the Exif, GPS,
Interoperability and thumbnail tags, so that the tags come from an outside
writer. Run it from anywhere; it rewrites the fixtures in place.
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def minimal_jpeg():
    # One component, all coefficients zero: one Huffman code '0' for the DC
    # category 0 and one for the AC end-of-block, so the scan is the bits 00.
    dqt = segment(0xDB, bytes([0x00]) + bytes([1] * 64))
    sof = segment(0xC0, bytes([8]) + struct.pack(">HH", 8, 8) + bytes([1, 1, 0x11, 0]))
    counts = bytes([1] + [0] * 15)
    dht = segment(0xC4, bytes([0x00]) + counts + bytes([0x00]) + bytes([0x10]) + counts + bytes([0x00]))
    sos = segment(0xDA, bytes([1, 1, 0x00, 0, 63, 0]))
    return b"\xFF\xD8" + dqt + sof + dht + sos + bytes([0x3F]) + b"\xFF\xD9"


def minimal_tiff(big_endian, width=2, height=2):
    e = ">" if big_endian else "<"
    pixels = bytes((x * 60 + y * 30 + c * 40) & 0xFF for y in range(height) for x in range(width) for c in range(3))
    # Entries: id, type, count, value (inline values left-justified).
    entries = []
    nentries = 11
    ifd_offset = 8
    value_area = ifd_offset + 2 + 12 * nentries + 4
    bits_offset = value_area
    data_offset = bits_offset + 6
    entries.append(struct.pack(e + "HHI", 256, 3, 1) + struct.pack(e + "H", width) + b"\0\0")
    entries.append(struct.pack(e + "HHI", 257, 3, 1) + struct.pack(e + "H", height) + b"\0\0")
    entries.append(struct.pack(e + "HHII", 258, 3, 3, bits_offset))
    entries.append(struct.pack(e + "HHI", 259, 3, 1) + struct.pack(e + "H", 1) + b"\0\0")
    entries.append(struct.pack(e + "HHI", 262, 3, 1) + struct.pack(e + "H", 2) + b"\0\0")
    entries.append(struct.pack(e + "HHII", 273, 4, 1, data_offset))
    entries.append(struct.pack(e + "HHI", 274, 3, 1) + struct.pack(e + "H", 1) + b"\0\0")
    entries.append(struct.pack(e + "HHI", 277, 3, 1) + struct.pack(e + "H", 3) + b"\0\0")
    entries.append(struct.pack(e + "HHII", 278, 4, 1, height))
    entries.append(struct.pack(e + "HHII", 279, 4, 1, len(pixels)))
    entries.append(struct.pack(e + "HHI", 284, 3, 1) + struct.pack(e + "H", 1) + b"\0\0")
    assert len(entries) == nentries
    head = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, ifd_offset)
    ifd = struct.pack(e + "H", nentries) + b"".join(entries) + struct.pack(e + "I", 0)
    bits = struct.pack(e + "HHH", 8, 8, 8)
    return head + ifd + bits + pixels


def exiftool(path, *args):
    subprocess.run(["exiftool", "-q", "-overwrite_original", *args, path], check=True)


COMMON_TAGS = [
    "-Make=QanTest", "-Model=Fixture One", "-Software=make-fixtures",
    "-DateTimeOriginal=2021:06:07 08:09:10", "-CreateDate=2021:06:07 08:09:10",
    "-ExposureTime=1/125", "-FNumber=5.6", "-ISO=200", "-FocalLength=35",
    "-GPSLatitude=35.5", "-GPSLatitudeRef=N", "-GPSLongitude=139.75", "-GPSLongitudeRef=E",
    "-InteropIndex=R98", "-ImageDescription=metadata fixture",
]


def main():
    thumb = os.path.join(HERE, "thumb.tmp.jpg")
    with open(thumb, "wb") as f:
        f.write(minimal_jpeg())
    for order in ("II", "MM"):
        name = os.path.join(HERE, "exif-%s.jpg" % order.lower())
        with open(name, "wb") as f:
            f.write(minimal_jpeg())
        exiftool(name, "-ExifByteOrder=" + order, "-Orientation=6", "-n", *COMMON_TAGS,
                 "-ExifImageWidth=8", "-ExifImageHeight=8", "-ThumbnailImage<=" + thumb)
        tif = os.path.join(HERE, "rgb-%s.tif" % order.lower())
        with open(tif, "wb") as f:
            f.write(minimal_tiff(order == "MM"))
        exiftool(tif, "-Orientation=3", "-n", "-XResolution=72", "-YResolution=72", "-ResolutionUnit=2", *COMMON_TAGS)
    plain = os.path.join(HERE, "plain.jpg")
    with open(plain, "wb") as f:
        f.write(minimal_jpeg())
    os.remove(thumb)


if __name__ == "__main__":
    main()
