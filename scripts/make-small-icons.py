#!/usr/bin/env python3
"""Writes the wizard's small icons (16x16 PNG) into src/wizard/icons/ from the pixel drawings
below; the PNGs are committed, run this after changing a drawing. Standard library only."""
import os
import struct
import zlib

PALETTE = {
    '.': (0, 0, 0, 0),          # transparent
    'k': (40, 40, 48, 255),      # outline
    'w': (255, 255, 255, 255),
    'g': (192, 192, 192, 255),
    'd': (128, 128, 128, 255),
    'b': (24, 64, 168, 255),     # title bar blue
    'l': (120, 150, 210, 255),   # text lines
    'y': (248, 208, 80, 255),    # folder
    'o': (200, 150, 40, 255),    # folder shade
    'r': (200, 40, 40, 255),
}

ICONS = {
    # A program: a window with a title bar.
    'application': [
        '................',
        '................',
        'kkkkkkkkkkkkkkkk',
        'kbbbbbbbbbbbwgwk',
        'kbbbbbbbbbbbgdgk',
        'kkkkkkkkkkkkkkkk',
        'kwwwwwwwwwwwwwwk',
        'kwllllwwwwwwwwwk',
        'kwwwwwwwwwwwwwwk',
        'kwllllllllwwwwwk',
        'kwwwwwwwwwwwwwwk',
        'kwlllllwwwwwwwwk',
        'kwwwwwwwwwwwwwwk',
        'kkkkkkkkkkkkkkkk',
        '................',
        '................',
    ],
    # A document: a sheet with a folded corner and lines of text.
    'document': [
        '..kkkkkkkkk.....',
        '..kwwwwwwwkk....',
        '..kwwwwwwwkwk...',
        '..kwwwwwwwkwwk..',
        '..kwwwwwwwkkkkk.',
        '..kwllllllllwwk.',
        '..kwwwwwwwwwwwk.',
        '..kwllllllllwwk.',
        '..kwwwwwwwwwwwk.',
        '..kwllllllwwwwk.',
        '..kwwwwwwwwwwwk.',
        '..kwllllllllwwk.',
        '..kwwwwwwwwwwwk.',
        '..kwwwwwwwwwwwk.',
        '..kkkkkkkkkkkkk.',
        '................',
    ],
    # A folder.
    'folder': [
        '................',
        '................',
        '.kkkkk..........',
        'kyyyyyk.........',
        'kyyyyyykkkkkkkk.',
        'kyyyyyyyyyyyyyyk',
        'kookkkkkkkkkkkkk',
        'koyyyyyyyyyyyyyk',
        'koyyyyyyyyyyyyyk',
        'koyyyyyyyyyyyyyk',
        'koyyyyyyyyyyyyyk',
        'koyyyyyyyyyyyyyk',
        'koyyyyyyyyyyyyok',
        '.kkkkkkkkkkkkkk.',
        '................',
        '................',
    ],
    # A shell link: a sheet with the shortcut arrow in its corner.
    'link': [
        '..kkkkkkkkk.....',
        '..kwwwwwwwkk....',
        '..kwwwwwwwkwk...',
        '..kwwwwwwwkwwk..',
        '..kwwwwwwwkkkkk.',
        '..kwllllllllwwk.',
        '..kwwwwwwwwwwwk.',
        'kkkkkkkklllwwwk.',
        'kwwwwwwkwwwwwwk.',
        'kwwkkkkkllwwwwk.',
        'kwwwkkkkwwwwwwk.',
        'kwwkkwkklllwwwk.',
        'kwkkwwwkwwwwwwk.',
        'kwwwwwwkwwwwwwk.',
        'kkkkkkkkkkkkkkk.',
        '................',
    ],
    # Something that cannot be examined: a grey sheet with a question mark.
    'unknown': [
        '..kkkkkkkkk.....',
        '..kgggggggkk....',
        '..kgggggggkgk...',
        '..kgggggggkggk..',
        '..kgggkkkgkkkkk.',
        '..kggkkgkkkgggk.',
        '..kggggggkkgggk.',
        '..kgggggkkggggk.',
        '..kggggkkgggggk.',
        '..kggggkkgggggk.',
        '..kgggggggggggk.',
        '..kggggkkgggggk.',
        '..kggggkkgggggk.',
        '..kgggggggggggk.',
        '..kkkkkkkkkkkkk.',
        '................',
    ],
}


def png(rows):
    raw = b''.join(b'\0' + b''.join(bytes(PALETTE[c]) for c in row) for row in rows)
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    header = struct.pack('>IIBBBBB', 16, 16, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'wizard', 'icons')
    os.makedirs(out, exist_ok=True)
    for name, rows in ICONS.items():
        assert len(rows) == 16 and all(len(r) == 16 for r in rows), name
        with open(os.path.join(out, name + '.png'), 'wb') as f:
            f.write(png(rows))


if __name__ == '__main__':
    main()
