#!/usr/bin/env bash
# `tavora install` of a 64 MiB medium of many files against the plain pipeline a script would
# use for the same files: `bsdtar -xf` of an equivalent LHA archive (-lh5-, made with lha) into
# a folder, `cp -r` of that folder to the destination, and `rm -r` of the folder. Both run side
# by side in one run, RUNS times each (default 3), alternating; the best wall time counts.
# Reported: wall and CPU time, peak memory (/usr/bin/time -v, maximum resident set size), and
# the ratio install / pipeline (aim: at most 1.0). The medium is installed with --batch --quiet
# --no-launch-apps into a fresh root each time, so the install includes the expansion into the
# work folder, the copy to the destination, the log, the manifest and the registry.
#
# Files: FILES files (default 2000) of text- and binary-like content, 64 MiB together.
# Usage: bench/install_vs_pipeline.sh [TAVORA] [WORKDIR]   (default: build/release/src/tools/tavora, /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
tavora=$(realpath "${1:-build/release/src/tools/tavora}")
work=$(mktemp -d "${2:-/tmp}/install-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}
files=${FILES:-2000}
total=$((64 * 1024 * 1024))
for tool in lha bsdtar /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "install_vs_pipeline: $tool is needed" >&2; exit 1; }
done

pkg=$work/pkg
mkdir -p "$pkg"
python3 - "$pkg" "$files" "$total" <<'PY'
import os, random, sys
folder, count, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
words = [''.join(rng.choice('etaoinshrdlucmfwyp') for _ in range(rng.randint(2, 9))) for _ in range(3000)]
each = total // count
for i in range(count):
    if i % 3 == 2:  # binary-like: repeated fragments with random tables
        frag = rng.randbytes(256)
        data = bytearray()
        while len(data) < each:
            data += frag if rng.random() < 0.6 else rng.randbytes(64)
        data = bytes(data[:each])
    else:
        text = []
        size = 0
        while size < each:
            line = ' '.join(rng.choice(words) for _ in range(rng.randint(6, 14))) + '\r\n'
            text.append(line)
            size += len(line)
        data = ''.join(text).encode()[:each]
    with open(os.path.join(folder, 'f%05d.dat' % i), 'wb') as f:
        f.write(data)
PY
printf '[Setup Screen]\r\nText Line 1=Bench Package\r\nMain Directory=Bench\r\nUnder Program Files=1\r\n' \
  >"$pkg/install.cfg"
(cd "$pkg" && for f in f*.dat; do printf 'Installation Directory\t%s\r\n' "$f"; done) >"$pkg/finstall.cfg"
printf 'MZ setup' >"$work/setup.exe"
"$tavora" --root "$work/packroot" pack "$pkg" "$work/medium" --method lh5 --setup "$work/setup.exe" >/dev/null
(cd "$pkg" && lha -aq5 "$work/files.lzh" f*.dat >/dev/null)
echo "medium: $(du -sb "$work/medium" | cut -f1) bytes, LHA archive: $(stat -c %s "$work/files.lzh") bytes," \
  "$(ls "$pkg" | grep -c '^f.*\.dat$') files, $(cat "$pkg"/f*.dat | wc -c) bytes"

measure() {  # label, command...: prints "wall cpu peak_kb"
  local label=$1
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/$label.err" ||
    { echo "$label failed:" >&2; cat "$work/$label.err" >&2; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
              /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
              END { printf "%.2f %.2f %d\n", w, u + s, m }' "$work/time.txt"
}

pipeline() {
  mkdir -p "$work/extract" "$work/dest"
  bsdtar -xf "$work/files.lzh" -C "$work/extract"
  cp -r "$work/extract" "$work/dest/Bench"
  rm -r "$work/extract"
}
export -f pipeline
export work

best_install="" best_pipe=""
for ((run = 1; run <= runs; run++)); do
  rm -rf "$work/root" "$work/dest"
  m=$(measure install "$tavora" --root "$work/root" install "$work/medium" --batch --quiet --no-launch-apps)
  [[ -z $best_install || $(echo "$m $best_install" | awk '{ print ($1 < $4) }') == 1 ]] && best_install=$m
  n=$(find "$work/root/drive_c/Program Files/Bench" -name 'f*.dat' | wc -l)
  [[ $n == "$files" ]] || { echo "install made $n of $files files" >&2; exit 1; }
  m=$(measure pipeline bash -c pipeline)
  [[ -z $best_pipe || $(echo "$m $best_pipe" | awk '{ print ($1 < $4) }') == 1 ]] && best_pipe=$m
done
read -r iw ic im <<<"$best_install"
read -r pw pc pm <<<"$best_pipe"
printf '%-34s %8s %8s %12s\n' "" "wall s" "cpu s" "peak KiB"
printf '%-34s %8s %8s %12s\n' "tavora install" "$iw" "$ic" "$im"
printf '%-34s %8s %8s %12s\n' "bsdtar -xf + cp -r + rm -r" "$pw" "$pc" "$pm (largest step)"
awk -v a="$iw" -v b="$pw" 'BEGIN { printf "ratio install / pipeline (wall): %.2f\n", a / b }'
