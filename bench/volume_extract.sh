#!/usr/bin/env bash
# The volume-set container's overhead: `tavora extract` of a packed set against `tavora codec
# decode` of the same data as one raw stream, and the peak memory of extract for two set sizes
# (it must not grow with the set). Usage: bench/volume_extract.sh [BUILD_DIR] [MB]
#   BUILD_DIR  a built tree (default build/release); MB  size of the large set (default 64)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
mb=${2:-64}
tavora=$(realpath "$build/src/tools/tavora")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
t() { "$tavora" --root "$root" "$@"; }

# Data that compresses like real program files: catalog text and some binary noise.
make_package() {  # folder, megabytes
  local dir=$1 size=$2
  mkdir -p "$dir"
  python3 - "$dir" "$size" <<'PY'
import os, random, sys
folder, mb = sys.argv[1], int(sys.argv[2])
rnd = random.Random(2026)
words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9))) for _ in range(4000)]
with open(os.path.join(folder, "data.bin"), "wb") as out:
    written = 0
    while written < mb << 20:
        if rnd.random() < 0.15:
            chunk = rnd.randbytes(4096)
        else:
            chunk = b" ".join(rnd.choice(words) for _ in range(700)) + b"\r\n"
        out.write(chunk)
        written += len(chunk)
    out.truncate(mb << 20)
open(os.path.join(folder, "install.cfg"), "w").write("[Setup Screen]\r\nText Line 1=Benchmark\r\n")
open(os.path.join(folder, "finstall.cfg"), "w").write("Installation Directory\tdata.bin\r\n")
PY
}

seconds() {  # best of three wall-clock runs of the command
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    best=$(python3 -c "import sys; a=float(sys.argv[1]); b=sys.argv[2]; print(a if b=='' or a<float(b) else b)" \
      "$(python3 -c "print($end-$start)")" "$best")
  done
  echo "$best"
}

peak_kb() { /usr/bin/time -f %M "$tavora" --root "$root" "$@" 2>&1 >/dev/null | tail -1; }

echo "== packing a ${mb} MB set and a 16 MB set (lh5, 1440000-byte segments)"
make_package "$work/pkg" "$mb"
make_package "$work/small" 16
t pack "$work/pkg" "$work/dist" --method lh5 --no-setup | sed -n 1p
t pack "$work/small" "$work/dist16" --method lh5 --no-setup | sed -n 1p
t codec encode --method lh5 "$work/pkg/data.bin" "$work/data.lh5"
size=$(stat -c %s "$work/pkg/data.bin")

extract_s=$(seconds t extract "$work/dist" "$work/out" --batch)
cmp "$work/out/data.bin" "$work/pkg/data.bin"
decode_s=$(seconds t codec decode --method lh5 --size "$size" "$work/data.lh5" "$work/plain.bin")
cmp "$work/plain.bin" "$work/pkg/data.bin"
peak_large=$(peak_kb extract "$work/dist" "$work/out" --batch)
peak_small=$(peak_kb extract "$work/dist16" "$work/out16" --batch)
peak_decode=$(peak_kb codec decode --method lh5 --size "$size" "$work/data.lh5" "$work/plain.bin")

python3 - "$mb" "$extract_s" "$decode_s" "$peak_large" "$peak_small" "$peak_decode" <<'PY'
import sys
mb, extract_s, decode_s = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
peak_large, peak_small, peak_decode = (int(x) for x in sys.argv[4:7])
overhead = (extract_s / decode_s - 1) * 100
print(f"tavora extract, {mb} MB set:      {extract_s:7.3f} s  ({mb / extract_s:6.1f} MB/s)")
print(f"tavora codec decode, same data:  {decode_s:7.3f} s  ({mb / decode_s:6.1f} MB/s)")
print(f"container overhead:              {overhead:+6.1f} %  (aim: at most +20 %)")
print(f"peak memory, extract {mb} MB set: {peak_large / 1024:7.1f} MB")
print(f"peak memory, extract 16 MB set:  {peak_small / 1024:7.1f} MB")
print(f"peak memory, codec decode:       {peak_decode / 1024:7.1f} MB")
PY
