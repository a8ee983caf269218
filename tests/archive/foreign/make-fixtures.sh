#!/usr/bin/env bash
# Makes the -lh5- streams of this folder with jlha (Debian's jlha-utils, a Java LHA archiver):
# writes each original (always the same bytes), packs it with `jlha a`, and keeps the compressed
# data of the archive's one member as NAME.lh5. The originals are not kept; for each stream it
# prints the row of the table in ForeignLzh5Test.cpp: name, the original's length and SHA-256.
# Run from anywhere: tests/archive/foreign/make-fixtures.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
import random
# short.txt: one line of text, the smallest that jlha still compresses rather than stores.
open("short.txt", "wb").write(b"Tavora Setup, Tavora Setup, Tavora Setup: setup, setup, setup.\n")
# text.txt: about 6 KB of numbered lines of words.
words = ("the setup program copies every file of the package into its folder and writes an entry "
         "for each in the uninstall log so that nothing is left behind").split()
r = random.Random(2)
lines, size, n = [], 0, 0
while size < 6000:
    n += 1
    line = "%d %s.\n" % (n, " ".join(r.choice(words) for _ in range(r.randint(4, 12))))
    lines.append(line)
    size += len(line)
open("text.txt", "w").write("".join(lines))
# repeat.bin: 64 KiB of a 100-byte pattern: long matches, the longest length many times.
pattern = bytes((i * 7 + 3) & 0xFF for i in range(100))
open("repeat.bin", "wb").write((pattern * 656)[:65536])
# random-twice.bin: 3000 random bytes, then the same 3000 again: flat literals, one far match.
r = random.Random(1)
block = bytes(r.getrandbits(8) for _ in range(3000))
open("random-twice.bin", "wb").write(block + block)
# nibbles.bin: 12000 random bytes of 16 values: literals only, codes of about 4 bits.
r = random.Random(3)
open("nibbles.bin", "wb").write(bytes(0x41 + r.getrandbits(4) for _ in range(12000)))
PY

for name in short.txt text.txt repeat.bin random-twice.bin nibbles.bin; do
  jlha aq "$name.lzh" "$name" >/dev/null
  python3 - "$name.lzh" "$here/${name%.*}.lh5" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
# jlha writes a level-2 header: its total size in the first two bytes, the method at 2, the
# compressed size at 7, the level at 20; the compressed data follows the header.
assert data[20] == 2, "header level %d" % data[20]
assert data[2:7] == b"-lh5-", "method %r (jlha stored the file: it did not compress)" % data[2:7]
header = struct.unpack_from("<H", data, 0)[0]
packed = struct.unpack_from("<I", data, 7)[0]
open(sys.argv[2], "wb").write(data[header:header + packed])
PY
  printf '{"%s", %s, "%s"},\n' "${name%.*}.lh5" "$(stat -c %s "$name")" "$(sha256sum <"$name" | cut -d' ' -f1)"
done
