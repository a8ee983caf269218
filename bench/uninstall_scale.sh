#!/usr/bin/env bash
# Uninstall against rm -r, side by side, on files the disk already holds. For each file count N
# (default 20000) the script makes N files of 200-2,000 bytes in 20 folders (the set of
# bench/scale.sh), packs them, and then RUNS times (default 3), alternating the tools given:
#   install the medium into a fresh root (peak memory kept), sync, and time
#   tavora uninstall --yes-all of it;
#   copy the package's files into a fresh folder, sync, and time rm -r of it.
# The sync before each side puts both on files whose blocks are allocated: files removed while
# the kernel still holds them unwritten (as rm -r right after tar -xzf meets them) cost less to
# remove, and how much depends on when the kernel writes back, not on the remover.
# Prints, per tool and count, the least CPU time (user + system) of the runs, its ratio to the
# least of rm -r, and the peak MB of install and uninstall.
#
# Usage: bench/uninstall_scale.sh [TAVORA...]   (default build/release/src/tools/tavora; give an
# older build too to compare before and after)
# Environment: COUNTS="20000", RUNS=3, WORKDIR=/tmp.
set -euo pipefail
cd "$(dirname "$0")/.."
tools=("$@")
[[ ${#tools[@]} -eq 0 ]] && tools=(build/release/src/tools/tavora)
for i in "${!tools[@]}"; do tools[i]=$(realpath "${tools[i]}"); done
work=$(mktemp -d "${WORKDIR:-/tmp}/uninstall-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}
counts=${COUNTS:-20000}
# The set maker of scale.sh, taken from it so that both benches measure the same files.
eval "$(sed -n '/^make_set() {/,/^}/p' bench/scale.sh)"

timed() {  # out label command...: appends "label cpu peak_kb"
  local out=$1 label=$2
  shift 2
  /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
    { echo "uninstall_scale: $label failed:" >&2; cat "$work/err.txt" >&2; exit 1; }
  awk -v label="$label" '{ printf "%s %.3f %d\n", label, $1 + $2, $3 }' "$work/time.txt" >>"$out"
}

printf 'MZ setup' >"$work/setup.exe"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs"
echo
echo "| files | tool | uninstall CPU s | / rm -r CPU | install peak MB | uninstall peak MB |"
echo "|---:|---|---:|---:|---:|---:|"
for count in $counts; do
  set_dir=$work/set$count
  make_set "$set_dir" "$count"
  "${tools[0]}" --root "$work/packroot" pack "$set_dir/pkg" "$set_dir/medium" --method lh5 \
    --setup "$work/setup.exe" --segment-size 100000000 >/dev/null
  raw=$work/raw$count.txt
  : >"$raw"
  for ((run = 1; run <= runs; run++)); do
    for i in "${!tools[@]}"; do
      rm -rf "$work/root"
      timed "$raw" "install$i" "${tools[i]}" --root "$work/root" install "$set_dir/medium" --batch --quiet \
        --no-launch-apps
      sync
      timed "$raw" "uninstall$i" "${tools[i]}" --root "$work/root" uninstall "Scale Bench" --yes-all --quiet
    done
    rm -rf "$work/tree"
    cp -r "$set_dir/pkg" "$work/tree"
    sync
    timed "$raw" rm rm -r "$work/tree"
  done
  least() { awk -v l="$1" '$1 == l' "$raw" | sort -k2,2g | head -1; }
  rm_cpu=$(least rm | cut -d' ' -f2)
  for i in "${!tools[@]}"; do
    read -r _ cpu peak < <(least "uninstall$i")
    install_peak=$(awk -v l="install$i" '$1 == l { if ($3 > m) m = $3 } END { print m }' "$raw")
    awk -v n="$count" -v t="${tools[i]}" -v c="$cpu" -v r="$rm_cpu" -v ip="$install_peak" -v up="$peak" \
      'BEGIN { printf "| %d | %s | %.3f | %.2f | %.1f | %.1f |\n", n, t, c, c / r, ip / 1024, up / 1024 }'
  done
  echo "| $count | rm -r | $rm_cpu | 1.00 | | |"
  rm -rf "$set_dir"
done
