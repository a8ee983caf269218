#!/usr/bin/env bash
# Scale: tavora install, uninstall and extract of many small files against tar -xzf and rm -r of
# the same files, side by side in one run. For each file count N (default 1000 10000 100000) the
# script makes N files of 200-2,000 bytes (text-like, by a fixed seed) in 20 folders, packs them
# with `tavora pack`, and makes a .tar.gz of the same tree (gzip -6). Then, RUNS times (default
# 3) in alternating order, it measures
#   install    tavora install --batch --quiet into a fresh root    vs  tar -xzf into a fresh folder
#   uninstall  tavora uninstall --yes-all of that installation     vs  rm -r of the tar tree
#   extract    tavora extract of the medium into a fresh folder    vs  tar -xzf (the same peer)
# and keeps the least CPU time (user + system) of each, with its wall time and peak memory
# (/usr/bin/time -v, maximum resident set size). A 1 GiB file (FILE_GIB=0 skips it) is
# measured the same way for peak memory. Prints markdown tables: files per second (CPU) and
# peak MB against the file count, and the ratios tavora / peer.
#
# Usage: bench/scale.sh [TAVORA] [WORKDIR]   (default build/release/src/tools/tavora, /tmp)
# Environment: COUNTS="1000 10000 100000", RUNS=3, JOBS="" (an extra -j for install/extract),
# FILE_GIB=1.
set -euo pipefail
cd "$(dirname "$0")/.."
tavora=$(realpath "${1:-build/release/src/tools/tavora}")
work=$(mktemp -d "${2:-/tmp}/scale-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}
counts=${COUNTS:-1000 10000 100000}
jobs=${JOBS:-}
file_gib=${FILE_GIB:-1}
for tool in tar gzip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "scale: $tool is needed" >&2; exit 1; }
done
jobs_arg=()
[[ -n $jobs ]] && jobs_arg=(-j "$jobs")

# Package folder with finstall.cfg, and the same files under tree/Scale for tar.
make_set() {  # dir count
  python3 - "$1" "$2" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261216)
words = [''.join(rng.choice('etaoinshrdlucmfwyp') for _ in range(rng.randint(2, 9))) for _ in range(2000)]
pkg = os.path.join(root, 'pkg')
os.makedirs(pkg)
lines = []
for d in range(20):
    os.makedirs(os.path.join(pkg, 'd%02d' % d))
for i in range(count):
    d = i % 20
    size = rng.randint(200, 2000)
    text = []
    n = 0
    while n < size:
        line = ' '.join(rng.choice(words) for _ in range(rng.randint(4, 12))) + '\r\n'
        text.append(line)
        n += len(line)
    name = 'f%06d.txt' % i
    with open(os.path.join(pkg, 'd%02d' % d, name), 'wb') as f:
        f.write(''.join(text).encode()[:size])
    lines.append('Installation Directory\td%02d\t%s\r\n' % (d, name))
with open(os.path.join(pkg, 'finstall.cfg'), 'w', newline='') as f:
    f.write(''.join(lines))
with open(os.path.join(pkg, 'install.cfg'), 'w', newline='') as f:
    f.write('[Setup Screen]\r\nText Line 1=Scale Bench\r\nMain Directory=Scale\r\nUnder Program Files=1\r\n')
PY
}

measure() {  # out label command...: appends "label cpu wall peak_kb" to out
  local out=$1 label=$2
  shift 2
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
    { echo "scale: $label failed:" >&2; cat "$work/err.txt" >&2; exit 1; }
  awk -F': ' -v label="$label" '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
    END { printf "%s %.3f %.3f %d\n", label, u + s, w, m }' "$work/time.txt" >>"$out"
}

best() {  # file label: "cpu wall peak_kb" of the run with the least CPU time
  awk -v label="$2" '$1 == label' "$1" | sort -k2,2g | head -1 | cut -d' ' -f2-
}

results=$work/results.txt
: >"$results"
printf 'MZ setup' >"$work/setup.exe"
for count in $counts; do
  set_dir=$work/set$count
  make_set "$set_dir" "$count"
  "$tavora" --root "$work/packroot" pack "$set_dir/pkg" "$set_dir/medium" --method lh5 \
    --setup "$work/setup.exe" --segment-size 100000000 >/dev/null
  mkdir -p "$set_dir/tree/Scale"
  (cd "$set_dir/pkg" && cp -r d?? "$set_dir/tree/Scale/")
  tar -C "$set_dir/tree" -cf - Scale | gzip -6 >"$set_dir/files.tar.gz"
  rm -rf "$set_dir/tree"
  raw="$work/raw$count.txt"
  : >"$raw"
  for ((run = 1; run <= runs; run++)); do
    for side in tavora peer; do
      if [[ $side == tavora ]]; then
        rm -rf "$work/root" "$work/ex"
        measure "$raw" install "$tavora" --root "$work/root" install "$set_dir/medium" --batch --quiet \
          --no-launch-apps "${jobs_arg[@]}"
        measure "$raw" uninstall "$tavora" --root "$work/root" uninstall "Scale Bench" --yes-all --quiet
        measure "$raw" extract "$tavora" --root "$work/root" extract "$set_dir/medium" "$work/ex" "${jobs_arg[@]}"
        rm -rf "$work/root" "$work/ex"
      else
        rm -rf "$work/tar"
        mkdir -p "$work/tar"
        measure "$raw" tar tar -xzf "$set_dir/files.tar.gz" -C "$work/tar"
        measure "$raw" rm rm -r "$work/tar"
      fi
    done
  done
  for label in install uninstall extract tar rm; do echo "$count $label $(best "$raw" "$label")" >>"$results"; done
  rm -rf "$set_dir"
done

if [[ $file_gib != 0 ]]; then
  set_dir=$work/big
  mkdir -p "$set_dir/pkg"
  python3 - "$set_dir/pkg/big.dat" "$file_gib" <<'PY'
import random, sys
rng = random.Random(11)
words = [''.join(rng.choice('etaoinshrdlucmfwyp') for _ in range(rng.randint(2, 9))).encode() for _ in range(5000)]
total = int(float(sys.argv[2]) * (1 << 30))
chunk = b' '.join(rng.choice(words) for _ in range(200000)) + b'\r\n'
with open(sys.argv[1], 'wb') as f:
    left = total
    while left > 0:
        part = chunk[:left]
        f.write(part)
        left -= len(part)
PY
  printf 'Installation Directory\tbig.dat\r\n' >"$set_dir/pkg/finstall.cfg"
  printf '[Setup Screen]\r\nText Line 1=Scale Bench\r\nMain Directory=Scale\r\nUnder Program Files=1\r\n' \
    >"$set_dir/pkg/install.cfg"
  "$tavora" --root "$work/packroot" pack "$set_dir/pkg" "$set_dir/medium" --method lh5 \
    --setup "$work/setup.exe" --segment-size 2000000000 >/dev/null
  rm -rf "$set_dir/pkg"
  raw="$work/rawbig.txt"
  : >"$raw"
  rm -rf "$work/root" "$work/ex"
  measure "$raw" install "$tavora" --root "$work/root" install "$set_dir/medium" --batch --quiet --no-launch-apps \
    "${jobs_arg[@]}"
  measure "$raw" uninstall "$tavora" --root "$work/root" uninstall "Scale Bench" --yes-all --quiet
  measure "$raw" extract "$tavora" --root "$work/root" extract "$set_dir/medium" "$work/ex" "${jobs_arg[@]}"
  rm -rf "$work/root" "$work/ex" "$set_dir"
  for label in install uninstall extract; do echo "1GiB $label $(best "$raw" "$label")" >>"$results"; done
fi

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs, jobs: ${jobs:-default}"
echo
echo "| files | install files/s | tar -xzf files/s | install/tar CPU | install/tar wall | uninstall files/s | rm -r files/s | uninstall/rm CPU | extract files/s | extract/tar CPU |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for count in $counts; do
  awk -v n="$count" '
    $1 == n { cpu[$2] = $3; wall[$2] = $4 }
    function rate(c) { return c > 0 ? sprintf("%.0f", n / c) : "-" }
    END {
      printf "| %d | %s | %s | %.2f | %.2f | %s | %s | %.2f | %s | %.2f |\n", n,
        rate(cpu["install"]), rate(cpu["tar"]), cpu["install"] / cpu["tar"], wall["install"] / wall["tar"],
        rate(cpu["uninstall"]), rate(cpu["rm"]), cpu["uninstall"] / cpu["rm"],
        rate(cpu["extract"]), cpu["extract"] / cpu["tar"]
    }' "$results"
done
echo
echo "| files | install MB | uninstall MB | extract MB | tar -xzf MB | install CPU s (wall) | uninstall CPU s | extract CPU s | tar CPU s (wall) | rm CPU s |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for count in $counts $([[ $file_gib != 0 ]] && echo 1GiB); do
  awk -v n="$count" '
    $1 == n { cpu[$2] = $3; wall[$2] = $4; mem[$2] = $5 }
    function mb(k) { return k == "" ? "-" : sprintf("%.1f", k / 1024) }
    function s(l) { return l in cpu ? sprintf("%.3f", cpu[l]) : "-" }
    END {
      printf "| %s | %s | %s | %s | %s | %s (%s) | %s | %s | %s (%s) | %s |\n", n,
        mb(mem["install"]), mb(mem["uninstall"]), mb(mem["extract"]), mb(mem["tar"]),
        s("install"), "install" in wall ? sprintf("%.2f", wall["install"]) : "-", s("uninstall"), s("extract"),
        s("tar"), "tar" in wall ? sprintf("%.2f", wall["tar"]) : "-", s("rm")
    }' "$results"
done
