#!/usr/bin/env bash
# Whole-run comparison of our LZH codec (the -lh1- format of LHA archives) with our LZH5 codec
# on the same files, and with lhasa, the one other -lh1- decoder on this machine.
#
# Builds a text file (documentation, licences and headers of this system) and a binary
# (executables and libraries), SIZE_MB MiB each (default 8), and times, side by side:
#   encoding:  tavora codec encode --method lzh | --method lh5
#   decoding:  tavora codec decode --method lzh | lhasa -p of the same stream as -lh1- | --method lh5
# Each run is repeated (RUNS, default 3); the best wall time and the CPU time (user + sys) of that
# run are reported, MB/s counts the plain bytes (MiB/s) per wall second and per CPU second (the
# fairer figure on a shared machine). Every decoder's output is checked.
#
# Usage: bench/lzh_peers.sh [TAVORA] [WORKDIR]   (default: build/dev/src/tools/tavora, /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
tavora=$(realpath "${1:-build/dev/src/tools/tavora}")
work=$(mktemp -d "${2:-/tmp}/lzh-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}
size=$((${SIZE_MB:-8} * 1024 * 1024))

source bench/peers.sh
corpus_file "$work/text" "$size" text
corpus_file "$work/binary" "$size" binary

best_of() {  # COMMAND...: prints "wall cpu" of the fastest of $runs runs
  local best_wall=999999 best_cpu=0 line wall cpu
  for ((i = 0; i < runs; i++)); do
    line=$({ TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -n 1)
    wall=$(awk '{print $1}' <<<"$line")
    cpu=$(awk '{printf "%.2f", $2 + $3}' <<<"$line")
    if awk -v a="$wall" -v b="$best_wall" 'BEGIN{exit !(a < b)}'; then best_wall=$wall best_cpu=$cpu; fi
  done
  echo "$best_wall $best_cpu"
}

row() {  # label "wall cpu" [reference-cpu] [note]
  local label=$1 wall cpu ref=${3:-} note=${4:-} mbs cpu_mbs ratio=""
  read -r wall cpu <<<"$2"
  mbs=$(awk -v b="$size" -v t="$wall" 'BEGIN{ if (t > 0) printf "%.1f", b / 1048576 / t; else print "inf" }')
  cpu_mbs=$(awk -v b="$size" -v t="$cpu" 'BEGIN{ if (t > 0) printf "%.1f", b / 1048576 / t; else print "inf" }')
  [[ -n $ref ]] && ratio=$(awk -v r="$ref" -v t="$cpu" 'BEGIN{ if (t > 0) printf "%.2fx", r / t }')
  printf '  %-20s %7.2f s wall %6.2f s cpu %7s MB/s %7s MB/s cpu %7s %s\n' "$label" "$wall" "$cpu" "$mbs" "$cpu_mbs" "$ratio" \
    "$note"
}

percent() { awk -v a="$1" -v b="$size" 'BEGIN{printf "%d bytes (%.1f%%)", a, 100*a/b}'; }

echo "tavora: $tavora   runs: $runs   load: $(cut -d' ' -f1-3 /proc/loadavg)   cpus: $(nproc)"
for name in text binary; do
  in=$work/$name
  echo
  echo "== $name: $size bytes"
  for m in lzh lh5; do "$tavora" codec encode --method $m "$in" "$work/$name.$m"; done
  enc_lzh=$(best_of "$tavora" codec encode --method lzh "$in" "$work/$name.lzh.again")
  enc_lh5=$(best_of "$tavora" codec encode --method lh5 "$in" "$work/$name.lh5.again")
  echo " encoding (ratio = lh5 CPU time / CPU time)"
  lh5_cpu=$(awk '{print $2}' <<<"$enc_lh5")
  row "tavora lzh" "$enc_lzh" "$lh5_cpu" "$(percent "$(stat -c %s "$work/$name.lzh")")"
  row "tavora lh5" "$enc_lh5" "$lh5_cpu" "$(percent "$(stat -c %s "$work/$name.lh5")")"

  lha_wrap -lh1- "$work/$name.lzh" "$in" "$work/$name.lh1.lzh"
  "$tavora" codec decode --method lzh --size "$size" "$work/$name.lzh" - | cmp -s - "$in" || echo "  !! tavora lzh output differs"
  lhasa -pq "$work/$name.lh1.lzh" | cmp -s - "$in" || echo "  !! lhasa -lh1- output differs"
  dec_lzh=$(best_of "$tavora" codec decode --method lzh --size "$size" "$work/$name.lzh" /dev/null)
  dec_lhasa=$(best_of lhasa -pq "$work/$name.lh1.lzh")
  dec_lh5=$(best_of "$tavora" codec decode --method lh5 --size "$size" "$work/$name.lh5" /dev/null)
  echo " decoding (ratio = lhasa -lh1- CPU time / CPU time)"
  lhasa_cpu=$(awk '{print $2}' <<<"$dec_lhasa")
  row "tavora lzh" "$dec_lzh" "$lhasa_cpu"
  row "lhasa -lh1-" "$dec_lhasa" "$lhasa_cpu"
  row "tavora lh5" "$dec_lh5" "$lhasa_cpu"
done
