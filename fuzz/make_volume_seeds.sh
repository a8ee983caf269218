#!/usr/bin/env bash
# Regenerates the seed corpus of volume_set_fuzz with `tavora pack`: small sets of every method,
# a locked one, one with an empty file, each as two bytes of segment size and the set stream
# (the segments' contents without their identifiers), plus a set cut short.
# Usage: fuzz/make_volume_seeds.sh path/to/tavora
set -euo pipefail
tool=$(realpath "$1")
cd "$(dirname "$0")"
out=$(pwd)/corpus/volume_set_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/pkg"
cd "$work"
printf '[Setup Screen]\r\nLogo File=logo.bmp\r\n' >pkg/install.cfg
printf 'Installation Directory\ta.txt\r\nInstallation Directory\tData\tempty.txt\r\nWindows,b.bin\r\n' >pkg/finstall.cfg
printf 'hello hello hello hello\r\n' >pkg/a.txt
: >pkg/empty.txt
printf 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB' >pkg/b.bin
printf 'BM' >pkg/logo.bmp
printf 'licence' >pkg/license.txt
touch -d '2020-02-02 12:00:00' pkg/*
seed() {  # name, segment size of the seed, pack options...
  local name=$1 size=$2
  shift 2
  rm -rf dist
  "$tool" --root "$work/root" pack pkg dist --no-setup "$@" >/dev/null
  python3 - "$size" dist "$out/$name" <<'PY'
import glob, struct, sys
size, folder, target = int(sys.argv[1]), sys.argv[2], sys.argv[3]
stream = b"".join(open(p, "rb").read()[8:] for p in sorted(glob.glob(folder + "/disk.[0-9]*")))
open(target, "wb").write(struct.pack("<H", size - 1) + stream)
PY
}
for method in none rle lzh lh5; do seed "$method.set" 200 --method "$method"; done
seed locked.set 97 --method lzh --key 4711
python3 -c "import sys; d=open(sys.argv[1],'rb').read(); open(sys.argv[2],'wb').write(d[:len(d)//2])" \
  "$out/lh5.set" "$out/truncated.set"
# Hostile sets made from the stored one: a name that climbs out (in the listing and in the files
# archive alike), a ten-byte entry that declares 2 GB, and a files archive whose total size is 0.
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
data = open(out + "/none.set", "rb").read()
open(out + "/climb.set", "wb").write(data.replace(b"a.txt", b"../a.").replace(b"A.TXT", b"../A."))
def patched(offset, value):
    d = bytearray(data)
    d[offset:offset + 4] = struct.pack("<i", value)
    return bytes(d)
# The entry of b.bin in the last archive: its header of 25 bytes ends where its name starts.
name = data.rfind(b"b.bin")
if name < 0:
    name = data.rfind(b"B.BIN")
open(out + "/bomb.set", "wb").write(patched(name - 25 + 8, 0x7FFFFFF0))
# The last archive's header: "ZELK\x1a", the method, then the total size.
zelk = data.rfind(b"ZELK\x1a")
open(out + "/zero-total.set", "wb").write(patched(zelk + 8, 0))
PY
