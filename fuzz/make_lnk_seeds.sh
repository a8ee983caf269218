#!/usr/bin/env bash
# Regenerates the seed corpus of lnk_fuzz with `tavora lnk create`: a plain link, one with
# Windows-1252 names, icon and arguments, and a Unicode link as Windows writes one (ID list,
# LinkInfo with Unicode paths, UTF-16 strings), built byte by byte.
# Usage: fuzz/make_lnk_seeds.sh path/to/tavora
set -euo pipefail
tool=$(realpath "$1")
cd "$(dirname "$0")"
out=$(pwd)/corpus/lnk_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
"$tool" --root "$work/root" lnk create --target 'C:\Apps\Tool\tool.exe' -o 'C:\plain.lnk'
"$tool" --root "$work/root" lnk create --target 'C:\Programme\Café\naïve €.exe' --icon 'C:\x.ico' \
  --icon-index 3 --arguments '/s' --working-dir 'D:\Data' -o 'C:\ansi.lnk'
cp "$work/root/drive_c/plain.lnk" "$out/plain.lnk"
cp "$work/root/drive_c/ansi.lnk" "$out/ansi.lnk"
python3 - "$out/unicode.lnk" <<'PY'
import struct, sys
clsid = bytes.fromhex("0114020000000000c000000000000046")
flags = 0x01 | 0x02 | 0x10 | 0x40 | 0x80  # ID list, LinkInfo, working dir, icon, Unicode
header = struct.pack("<I16sIIQQQIiIHHII", 0x4C, clsid, flags, 0x20, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0)
idlist = struct.pack("<H", 2) + b"\0\0"  # an empty ID list: the terminal item
base_a = b"C:\\Caf?\0"
base_w = "C:\\Caf\u00e9\u4e2d".encode("utf-16-le") + b"\0\0"
volume = struct.pack("<IIII", 0x11, 3, 0x1234, 0x10) + b"\0"
head = 0x24
vol_off = head
base_off = vol_off + len(volume)
suffix_off = base_off + len(base_a)
base_w_off = suffix_off + 1
suffix_w_off = base_w_off + len(base_w)
body = volume + base_a + b"\0" + base_w + b"\0\0"
info = struct.pack("<IIIIIIIII", head + len(body), head, 1, vol_off, base_off, 0, suffix_off,
                   base_w_off, suffix_w_off) + body
def s(text):
    return struct.pack("<H", len(text)) + text.encode("utf-16-le")
data = header + idlist + info + s("C:\\Caf\u00e9") + s("C:\\x.ico") + struct.pack("<I", 0)
open(sys.argv[1], "wb").write(data)
PY
