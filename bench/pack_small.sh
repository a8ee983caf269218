#!/usr/bin/env bash
# Packing many small files, side by side in one run:
#   1. tavora pack -j1 of 20,000 files of 200-2,000 bytes in 20 folders against `tar | gzip -6` of
#      the same files: CPU seconds (user + system) and the ratio (target: at most 1.0);
#   2. pack -j1 against -jN wall time on the same package (target: at least 1.8x with two cores);
#   3. pack's peak memory at 1,000, 10,000 and 100,000 such files and for one 1 GiB file
#      (target: at most 16 MB each).
# The runs alternate (ours, the peer's, ours, ...) so a neighbour's load falls on both alike, and
# the least time of each is kept. The files are slices of this machine's text and binary files,
# drawn by a fixed seed, so every run packs the same package.
#
# Usage: bench/pack_small.sh [BUILD_DIR]   (default build/release)
#   RUNS=3  JOBS=$(nproc)  SCALES="1000 10000 100000"  BIG=1 (0: no 1 GiB file)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tavora=$(realpath "$build/src/tools/tavora")
runs=${RUNS:-3}
jobs=${JOBS:-$(nproc)}
scales=${SCALES:-"1000 10000 100000"}
work=$(mktemp -d /tmp/tavora-packsmall.XXXXXX)
trap 'rm -rf "$work"' EXIT

# make_package DIR N FOLDERS: N files of 200-2,000 bytes spread over FOLDERS folders.
make_package() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys
d, n, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(20261216)
pool = []
for top in ("/usr/share/common-licenses", "/usr/share/doc", "/usr/lib/x86_64-linux-gnu"):
    for root, _, files in os.walk(top):
        for f in sorted(files):
            p = os.path.join(root, f)
            if os.path.islink(p) or not os.path.isfile(p) or f.endswith((".gz", ".xz", ".bz2")):
                continue
            pool.append(p)
pool.sort()
rng.shuffle(pool)
texts = []
for p in pool[:400]:
    try:
        data = open(p, "rb").read(1 << 16)
    except OSError:
        continue
    if len(data) >= 2000:
        texts.append(data)
lines = []
for i in range(n):
    folder = "Dir%02d" % (i % folders)
    os.makedirs(os.path.join(d, folder), exist_ok=True)
    src = texts[rng.randrange(len(texts))]
    size = rng.randint(200, 2000)
    at = rng.randrange(len(src) - size + 1)
    name = "F%06d.dat" % i
    open(os.path.join(d, folder, name), "wb").write(src[at:at + size])
    lines.append("Installation Directory\t%s\t%s" % (folder, name))
open(os.path.join(d, "install.cfg"), "w").write("[Setup Screen]\r\nText Line 1=Benchmark\r\n")
open(os.path.join(d, "finstall.cfg"), "w").write("\r\n".join(lines) + "\r\n")
PY
}

# timed CMD...: "wall cpu peak_kb" of one run (CPU: user + system, children included).
timed() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time"
}
pack() {  # PACKAGE JOBS -> timed line
  rm -rf "$work/out"
  timed "$tavora" --root "$work/root" pack "$1" "$work/out" --no-setup -j "$2"
}
targz() {  # PACKAGE -> timed line
  timed sh -c "cd '$1' && tar -cf - Dir* | gzip -6 >'$work/p.tgz'"
}
least() {  # column: the line with the least value in it
  sort -n -k"$1" | head -1
}
mb() { awk -v k="$1" 'BEGIN{printf "%.1f", k / 1024}'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
pkg=$work/pkg20k
make_package "$pkg" 20000 20
: >"$work/j1"; : >"$work/jn"; : >"$work/tgz"
for ((r = 0; r < runs; r++)); do
  pack "$pkg" 1 >>"$work/j1"
  targz "$pkg" >>"$work/tgz"
  pack "$pkg" "$jobs" >>"$work/jn"
done
read -r w1 c1 m1 < <(least 2 <"$work/j1")
read -r wt ct mt < <(least 2 <"$work/tgz")
w1=$(least 1 <"$work/j1" | cut -d' ' -f1)
read -r wn cn mn < <(least 1 <"$work/jn")
echo
echo "## 20,000 files of 200-2,000 bytes in 20 folders (least of $runs runs)"
echo
echo "| | wall s | CPU s | peak MB |"
echo "|---|---|---|---|"
echo "| tar \| gzip -6 | $wt | $ct | $(mb "$mt") |"
echo "| tavora pack -j1 | $w1 | $c1 | $(mb "$m1") |"
echo "| tavora pack -j$jobs | $wn | $cn | $(mb "$mn") |"
echo
awk -v a="$c1" -v b="$ct" 'BEGIN{printf "pack -j1 CPU / tar|gzip CPU: %.2fx (target <= 1.0)\n", a / b}'
awk -v a="$w1" -v b="$wn" -v j="$jobs" 'BEGIN{printf "pack -j1 wall / -j%s wall: %.2fx (target >= 1.8)\n", j, a / b}'
ls -l "$work/p.tgz" | awk '{printf "sizes: tar|gzip -6 %d bytes", $5}'
cat "$work/out"/disk.[0-9]* | wc -c | awk '{printf ", medium %d bytes\n", $1}'
rm -rf "$pkg" "$work/out"

echo
echo "## pack's peak memory (-j$jobs)"
echo
echo "| package | wall s | CPU s | peak MB |"
echo "|---|---|---|---|"
for n in $scales; do
  make_package "$work/pkg$n" "$n" 20
  read -r w c m < <(pack "$work/pkg$n" "$jobs")
  echo "| $n files | $w | $c | $(mb "$m") |"
  rm -rf "$work/pkg$n" "$work/out"
done
if [[ ${BIG:-1} != 0 ]]; then
  mkdir -p "$work/big"
  # Text with random bytes among it: it compresses, but not to nothing.
  python3 - "$work/big/big.dat" <<'PY'
import random, sys
rng = random.Random(7)
words = open("/usr/share/common-licenses/GPL-3", "rb").read().split()
with open(sys.argv[1], "wb") as f:
    left = 1 << 30
    while left > 0:
        chunk = b" ".join(rng.choice(words) for _ in range(20000)) + rng.randbytes(4096)
        chunk = chunk[:left]
        f.write(chunk)
        left -= len(chunk)
PY
  printf '[Setup Screen]\r\nText Line 1=Benchmark\r\n' >"$work/big/install.cfg"
  printf 'Installation Directory\tbig.dat\r\n' >"$work/big/finstall.cfg"
  read -r w c m < <(pack "$work/big" "$jobs")
  echo "| one 1 GiB file | $w | $c | $(mb "$m") |"
fi
echo
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
