#!/usr/bin/env bash
# Both cores for install and extract: tavora install and extract with -j1 and -j2 against
# tar -xzf of the same files, side by side in one run. For each file count N (default 20000) the
# script makes N files of 200-2,000 bytes in 20 folders (the set of bench/scale.sh, same seed),
# packs them with `tavora pack` (one archive per folder) and a .tar.gz of the same tree (gzip -6),
# then RUNS times (default 3), in rotating order, measures
#   install -j1, install -j2   tavora install --batch --quiet into a fresh root
#   extract -j1, extract -j2   tavora extract into a fresh folder
#   tar                        tar -xzf into a fresh folder
# keeping for each the run with the least CPU time (user + system), with its wall time, and the
# largest peak memory of all runs (/usr/bin/time -v). Prints one markdown table per count.
#
# Usage: bench/scale_jobs.sh [TAVORA] [WORKDIR]   (default build/release/src/tools/tavora, /tmp)
# Environment: COUNTS="20000", RUNS=3.
set -euo pipefail
cd "$(dirname "$0")/.."
tavora=$(realpath "${1:-build/release/src/tools/tavora}")
work=$(mktemp -d "${2:-/tmp}/scale-jobs.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}
counts=${COUNTS:-20000}
for tool in tar gzip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "scale_jobs: $tool is needed" >&2; exit 1; }
done

make_set() {  # dir count: the package of bench/scale.sh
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
    { echo "scale_jobs: $label failed:" >&2; cat "$work/err.txt" >&2; exit 1; }
  awk -F': ' -v label="$label" '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
    END { printf "%s %.3f %.3f %d\n", label, u + s, w, m }' "$work/time.txt" >>"$out"
}

run_case() {  # raw set_dir case
  local raw=$1 set_dir=$2
  rm -rf "$work/root" "$work/out"
  case $3 in
    install-j1 | install-j2)
      measure "$raw" "$3" "$tavora" --root "$work/root" install "$set_dir/medium" --batch --quiet \
        --no-launch-apps -j "${3##*-j}" ;;
    extract-j1 | extract-j2)
      measure "$raw" "$3" "$tavora" --root "$work/root" extract "$set_dir/medium" "$work/out" -j "${3##*-j}" ;;
    tar)
      mkdir -p "$work/out"
      measure "$raw" tar tar -xzf "$set_dir/files.tar.gz" -C "$work/out" ;;
  esac
  rm -rf "$work/root" "$work/out"
}

printf 'MZ setup' >"$work/setup.exe"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs"
cases=(install-j1 install-j2 extract-j1 extract-j2 tar)
for count in $counts; do
  set_dir=$work/set$count
  make_set "$set_dir" "$count"
  "$tavora" --root "$work/packroot" pack "$set_dir/pkg" "$set_dir/medium" --method lh5 \
    --setup "$work/setup.exe" --segment-size 100000000 >/dev/null
  mkdir -p "$set_dir/tree/Scale"
  (cd "$set_dir/pkg" && cp -r d?? "$set_dir/tree/Scale/")
  tar -C "$set_dir/tree" -cf - Scale | gzip -6 >"$set_dir/files.tar.gz"
  rm -rf "$set_dir/tree" "$set_dir/pkg"
  raw=$work/raw$count.txt
  : >"$raw"
  for ((run = 0; run < runs; run++)); do
    for ((k = 0; k < ${#cases[@]}; k++)); do run_case "$raw" "$set_dir" "${cases[(k + run) % ${#cases[@]}]}"; done
  done
  rm -rf "$set_dir"
  echo
  echo "$count files (load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
  echo
  echo "| case | CPU s | wall s | CPU / tar | wall / tar | peak MB |"
  echo "|---|---:|---:|---:|---:|---:|"
  awk '
    { if (!($1 in cpu) || $2 < cpu[$1]) { cpu[$1] = $2; wall[$1] = $3 } if ($4 > peak[$1]) peak[$1] = $4 }
    END {
      split("install-j1 install-j2 extract-j1 extract-j2 tar", order, " ")
      for (i = 1; i <= 5; i++) {
        c = order[i]
        printf "| %s | %.2f | %.2f | %.2f | %.2f | %.1f |\n", c, cpu[c], wall[c], cpu[c] / cpu["tar"],
          wall[c] / wall["tar"], peak[c] / 1024
      }
      printf "\n-j2 wall against -j1: install %.2fx, extract %.2fx faster\n",
        wall["install-j1"] / wall["install-j2"], wall["extract-j1"] / wall["extract-j2"]
    }' "$raw"
done
