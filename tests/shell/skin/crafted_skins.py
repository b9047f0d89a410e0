#!/usr/bin/env python3
"""Writes skin bundles crafted as an attacker would, each packed by rcc as our own skin is:

    crafted_skins.py RCC OUTPUT_FOLDER [FIFO_PATH ELSEWHERE_PATH]

png_bomb.skn     a PNG declaring 8192 x 8192 pixels (64 MB of zero rows, 65 KB packed)
png_large.skn    a PNG of 5792 x 5792 pixels, the largest Qt's own allocation limit lets through
jpeg_huge.skn    a baseline JPEG declaring 10000 x 8000 pixels (320 MB once on screen)
jpeg_large.skn   a JPEG of 5792 x 5792 pixels, the largest Qt's own allocation limit lets through
fifo.skn         a style sheet naming FIFO_PATH (default /tmp/kiwaro-skin.fifo)
dev_zero.skn     a style sheet naming /dev/zero
elsewhere.skn    a style sheet naming a picture outside the bundle, ELSEWHERE_PATH
long_name.skn    a picture whose name is 300 characters long
many_entries.skn 1,100 pictures of one pixel
rules_1mb.skn    1 MB of style rules
rules_many.skn   4,000 short rules in 60 KB
rules_bound.skn  style rules at the style sheet's bounds (64 KB, 1,000 rules and commas)
Each names its picture from the buttons' border image, which every window paints at once.
Only the standard library, so that the build and the benchmark can both run it.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

STYLE_BYTES = 64 * 1024
STYLE_RULES = 1000  # every "{" and "," counts


def png(width, height):
    """A grey PNG of zero rows, written row by row so that no 64 MB string is held."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    packer = zlib.compressobj(9)
    row = bytes(width + 1)
    idat = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def jpeg(width, height):
    """A grey baseline JPEG whose every block is flat: one-bit Huffman codes for DC 0 and EOB."""
    def segment(marker, data):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data
    quant = segment(0xDB, b"\x00" + bytes([1] * 64))
    frame = segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    one_code = bytes([1] + [0] * 15) + b"\x00"  # one code of length 1, for symbol 0
    tables = segment(0xC4, b"\x00" + one_code) + segment(0xC4, b"\x10" + one_code)
    scan = segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    data = bytes((blocks * 2 + 7) // 8)  # "0" for DC, "0" for EOB, per block
    return b"\xff\xd8" + quant + frame + tables + scan + data + b"\xff\xd9"


def button_sheet(url):
    return "QPushButton { border-image: url(%s); }\n" % url


def rules(size, count=None, rule="QWidget#w%d { color: #3b2d6b; border: 2px solid #3b2d6b; }\n"):
    out, total = [], 0
    for n in range(count if count is not None else size):
        text = rule % n
        if total + len(text) > size:
            break
        out.append(text)
        total += len(text)
    return "".join(out)


def bundles(fifo, elsewhere):
    return {
        "png_bomb": (button_sheet(":/skin/images/bomb.png"), {"images/bomb.png": png(8192, 8192)}),
        "png_large": (button_sheet(":/skin/images/large.png"), {"images/large.png": png(5792, 5792)}),
        "jpeg_huge": (button_sheet(":/skin/images/huge.jpg"), {"images/huge.jpg": jpeg(10000, 8000)}),
        "jpeg_large": (button_sheet(":/skin/images/large.jpg"), {"images/large.jpg": jpeg(5792, 5792)}),
        "fifo": (button_sheet(fifo), {}),
        "dev_zero": (button_sheet("/dev/zero"), {}),
        "elsewhere": (button_sheet(elsewhere), {}),
        "long_name": (button_sheet(":/skin/" + "n" * 296 + ".png"), {"n" * 296 + ".png": png(1, 1)}),
        "many_entries": ("", {"images/p%d.png" % n: png(1, 1) for n in range(1100)}),
        "rules_1mb": (rules(1 << 20), {}),
        "rules_many": (rules(60 * 1024, 4000, "#w%d{color:red}\n"), {}),
        "rules_bound": (rules(STYLE_BYTES, STYLE_RULES), {}),
    }


def pack(rcc, folder, name, sheet, files):
    with tempfile.TemporaryDirectory() as work:
        entries = dict(files)
        entries["style.qss"] = sheet.encode()
        names = {}  # a name in the bundle, and the file on disk (whose name may be shorter)
        for n, (path, data) in enumerate(entries.items()):
            names[path] = "f%d" % n
            with open(os.path.join(work, names[path]), "wb") as f:
                f.write(data)
        qrc = os.path.join(work, "skin.qrc")
        with open(qrc, "w") as f:
            f.write('<!DOCTYPE RCC><RCC version="1.0"><qresource prefix="/">%s</qresource></RCC>\n'
                    % "".join('<file alias="%s">%s</file>' % (path, disk) for path, disk in names.items()))
        subprocess.run([rcc, "--binary", "--no-zstd", qrc, "-o", os.path.join(folder, name + ".skn")],
                       cwd=work, check=True)


def main(rcc, folder, fifo="/tmp/kiwaro-skin.fifo", elsewhere="/tmp/kiwaro-skin-elsewhere.png"):
    os.makedirs(folder, exist_ok=True)
    for name, (sheet, files) in bundles(fifo, elsewhere).items():
        pack(rcc, folder, name, sheet, files)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 5):
        sys.exit("usage: crafted_skins.py RCC OUTPUT_FOLDER [FIFO_PATH ELSEWHERE_PATH]")
    main(*sys.argv[1:])
