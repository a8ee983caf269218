#!/usr/bin/env bash
# pack -j1 against -jN on the package of many files, for the parallel speed-up alone: the runs
# alternate (-j1, -jN, -j1, ...) so that a neighbour's load falls on both alike, and the least
# wall time of each is kept. Prints wall and CPU seconds, peak memory and the speed-up
# (-j1 wall / -jN wall), the load before and after, and checks that the media are the same
# apart from the packing time stamp.
#
# The package is bench/speed.sh's (built by it into CORPUS when missing).
# Usage: bench/pack_jobs.sh [BUILD_DIR]   (default build/release)
#   RUNS=5  JOBS=$(nproc)  CORPUS=/tmp/tavora-corpus
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tavora=$(realpath "$build/src/tools/tavora")
runs=${RUNS:-5}
jobs=${JOBS:-$(nproc)}
pkg=${CORPUS:-/tmp/tavora-corpus}/package
[[ -d $pkg ]] || { echo "no package at $pkg: run bench/speed.sh once to build it" >&2; exit 1; }
work=$(mktemp -d /tmp/tavora-packjobs.XXXXXX)
trap 'rm -rf "$work"' EXIT

run() {  # jobs -> "wall cpu peak_kb"
  rm -rf "$work/out$1"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$tavora" --root "$work/root" pack "$pkg" "$work/out$1" \
    --no-setup -j "$1" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time"
}
best() {  # keeps the line with the least wall time
  sort -n | head -1
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/j1"
: >"$work/jn"
for ((r = 0; r < runs; r++)); do
  run 1 >>"$work/j1"
  run "$jobs" >>"$work/jn"
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
read -r w1 c1 m1 < <(best <"$work/j1")
read -r wn cn mn < <(best <"$work/jn")
printf '%-10s %7s %7s %8s\n' "" "wall s" "CPU s" "peak MB"
printf '%-10s %7s %7s %8.1f\n' "-j1" "$w1" "$c1" "$(awk -v k="$m1" 'BEGIN{print k / 1024}')"
printf '%-10s %7s %7s %8.1f\n' "-j$jobs" "$wn" "$cn" "$(awk -v k="$mn" 'BEGIN{print k / 1024}')"
awk -v a="$w1" -v b="$wn" 'BEGIN{printf "speed-up (best wall): %.2fx\n", a / b}'
differing=0
for f in "$work/out1"/disk.[0-9]*; do
  differing=$((differing + $(cmp -l "$f" "$work/out$jobs/$(basename "$f")" | wc -l || true)))
done
((differing <= 4)) || echo "!! pack -j1 and -j$jobs media differ in $differing bytes"
