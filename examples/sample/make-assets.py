#!/usr/bin/env python3
"""Makes the sample package's generated files, deterministically.

Without arguments it rewrites the committed ones beside this script: the logo orrlogo.bmp,
the background nightsky.bmp, the stand-in library orrhelp.dll, the icon orrery.ico of the
sample's program (built into orrery.exe) and the star catalog catalog.dat (192 KB, the largest file, so that the packed sample spans several segments).
With --catalog DIR it writes only catalog.dat, into DIR.
"""
import argparse
import math
import os
import struct


class Lcg:
    """A small linear congruential generator so the output never depends on Python's random."""

    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF

    def next(self):
        self.x = (self.x * 1103515245 + 12345) & 0x7FFFFFFF
        return self.x

    def below(self, n):
        return self.next() % n


def bmp24(width, height, pixel):
    row_size = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        data += row
    return bmp_file(width, height, 24, b"", data)


def bmp8(width, height, palette, index):
    row_size = (width + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(index(x, y) for x in range(width))
        row += b"\0" * (row_size - len(row))
        data += row
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    return bmp_file(width, height, 8, pal, data)


def bmp_file(width, height, bits, palette, pixels):
    offset = 14 + 40 + len(palette)
    colours = len(palette) // 4
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835, colours, 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + palette + pixels


def logo():
    w, h = 96, 48

    def pixel(x, y):
        # A sun, one orbit, a planet and a band of text on a deep blue field.
        cx, cy = 28, 24
        d = math.hypot(x - cx, y - cy)
        if d < 7:
            return (255, 220, 80)
        if abs(math.hypot((x - cx) / 1.0, (y - cy) * 2.2) - 20) < 1.2:
            return (160, 200, 255)
        if (x - 47) ** 2 + (y - 20) ** 2 < 9:
            return (120, 180, 255)
        if 56 <= x < 92 and 18 <= y < 30 and (x // 3 + y // 3) % 2 == 0:
            return (230, 230, 240)
        # One colour for the whole field: the wizard leaves out the colour of the bottom-left
        # pixel, so the field goes and the sun and its orbit stand on the background.
        return (10, 20, 80)

    return bmp24(w, h, pixel)


def night_sky():
    w, h = 320, 200
    palette = [(0, 0, 16 + i // 2) for i in range(128)] + [(i * 2, i * 2, min(255, i * 2 + 20)) for i in range(128)]
    rnd = Lcg(1997)
    stars = {}
    for _ in range(700):
        stars[(rnd.below(w), rnd.below(h))] = 128 + 60 + rnd.below(68)

    def index(x, y):
        return stars.get((x, y), (y * 127) // (h - 1))

    return bmp8(w, h, palette, index)


def stand_in_library():
    # Looks enough like a PE file for a file viewer; it is never run.
    rnd = Lcg(42)
    body = bytearray(b"MZ" + b"\0" * 58 + struct.pack("<I", 64) + b"PE\0\0")
    body += bytes(rnd.below(256) for _ in range(4096 - len(body)))
    return bytes(body)


NAMES = ["Alp", "Bet", "Gam", "Del", "Eps", "Zet", "Eta", "The", "Iot", "Kap", "Lam", "Mu", "Nu", "Xi"]
CONST = ["And", "Aql", "Ari", "Aur", "Boo", "Cas", "Cen", "Cep", "Cet", "Cyg", "Dra", "Gem", "Her", "Leo",
         "Lyr", "Ori", "Peg", "Per", "Sco", "Sgr", "Tau", "UMa", "UMi", "Vir"]
SPECTRA = ["O", "B", "A", "F", "G", "K", "M"]


def icon():
    """A 32x32 icon of 32 bits per pixel: a yellow sun and a blue planet on its orbit, the rest
    transparent (alpha and AND mask)."""
    size = 32
    rows = []
    mask_rows = []
    for y in range(size - 1, -1, -1):  # bottom up
        row = b""
        mask = 0
        for x in range(size):
            dx, dy = x - 15.5, y - 15.5
            r = math.hypot(dx, dy)
            px, py = x - 25.5, y - 9.5
            if r < 6:
                bgra = (0x20, 0xD0, 0xFF, 0xFF)
            elif math.hypot(px, py) < 3.5:
                bgra = (0xFF, 0x80, 0x30, 0xFF)
            elif abs(r - 12) < 0.7:
                bgra = (0xC0, 0xC0, 0xC0, 0xFF)
            else:
                bgra = (0, 0, 0, 0)
                mask |= 1 << (31 - x)
            row += bytes(bgra)
        rows.append(row)
        mask_rows.append(struct.pack(">I", mask))
    image = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0) + b"".join(rows) + b"".join(mask_rows)
    header = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22)
    return header + image


def catalog(path, size=192 * 1024):
    rnd = Lcg(2026)
    with open(path, "w", newline="\r\n") as out:
        out.write("ORRERY STAR CATALOG 2.1\n")
        number = 0
        written = 0
        while written < size:
            number += 1
            ra = rnd.below(86400 * 100)
            dec = rnd.below(180 * 3600) - 90 * 3600
            line = "%06d %s %s %02d:%02d:%05.2f %+03d:%02d:%02d %5.2f %s%d %7d\n" % (
                number,
                NAMES[rnd.below(len(NAMES))],
                CONST[rnd.below(len(CONST))],
                ra // 360000, (ra // 6000) % 60, (ra % 6000) / 100.0,
                dec // 3600 if dec >= 0 else -((-dec) // 3600), (abs(dec) // 60) % 60, abs(dec) % 60,
                rnd.below(1500) / 100.0 - 1.5,
                SPECTRA[rnd.below(len(SPECTRA))], rnd.below(10),
                rnd.below(5000000),
            )
            out.write(line)
            written += len(line) + 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--catalog", metavar="DIR", help="write catalog.dat into DIR")
    args = parser.parse_args()
    if args.catalog:
        catalog(os.path.join(args.catalog, "catalog.dat"))
        return
    here = os.path.dirname(os.path.abspath(__file__))
    for name, content in (("orrlogo.bmp", logo()), ("nightsky.bmp", night_sky()), ("orrhelp.dll", stand_in_library())):
        with open(os.path.join(here, name), "wb") as f:
            f.write(content)
    with open(os.path.join(here, "orrery.ico"), "wb") as f:
        f.write(icon())
    catalog(os.path.join(here, "catalog.dat"))


if __name__ == "__main__":
    main()
