#!/usr/bin/env bash
# Whole-run comparison of our -lh5- codec with other LHA implementations on this machine.
#
# Builds a 32 MiB text file (documentation, licences and headers of this system) and a 32 MiB
# binary (executables and libraries of this system), encodes each with `tavora codec encode`,
# wraps the stream in a level-0 LHA header, and then times, side by side:
#   decoding:  tavora codec decode | lhasa -p | bsdtar -xO (libarchive) | 7zz e -so
#   encoding:  tavora codec encode | gzip -6 | jlha (Java LHA, -lh5-)
# Each run is repeated (RUNS, default 3); the best wall time and the CPU time (user + sys) of
# that run are reported, MB/s counts the plain bytes (MiB/s), ratios are against libarchive for
# decoding and against jlha for encoding. Every decoder's output is checked against the input.
#
# Usage: bench/lzh5_peers.sh [TAVORA] [WORKDIR]   (default: build/dev/src/tools/tavora, /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
tavora=$(realpath "${1:-build/dev/src/tools/tavora}")
work=$(mktemp -d "${2:-/tmp}/lzh5-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}
size=$((32 * 1024 * 1024))

source bench/peers.sh
corpus_file "$work/text" "$size" text
corpus_file "$work/binary" "$size" binary

# best_of COMMAND...: runs it $runs times; prints "wall cpu" of the fastest run.
best_of() {
  local best_wall=999999 best_cpu=0 line wall cpu
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" >/dev/null 2>/dev/null
    line=$(tail -n 1 "$work/time")
    wall=$(awk '{print $1}' <<<"$line")
    cpu=$(awk '{printf "%.2f", $2 + $3}' <<<"$line")
    if awk -v a="$wall" -v b="$best_wall" 'BEGIN{exit !(a < b)}'; then best_wall=$wall best_cpu=$cpu; fi
  done
  echo "$best_wall $best_cpu"
}

row() {  # label size-in-bytes "wall cpu" [reference-wall] [bytes-out]
  local label=$1 bytes=$2 wall cpu ref=${4:-} out=${5:-}
  read -r wall cpu <<<"$3"
  local mbs ratio=""
  mbs=$(awk -v b="$bytes" -v t="$wall" 'BEGIN{ if (t > 0) printf "%.1f", b / 1048576 / t; else print "inf" }')
  [[ -n $ref ]] && ratio=$(awk -v r="$ref" -v t="$wall" 'BEGIN{ if (t > 0) printf "%.2fx", r / t }')
  printf '  %-28s %7.2f s wall %6.2f s cpu %8s MB/s %8s %s\n' "$label" "$wall" "$cpu" "$mbs" "$ratio" "$out"
}

echo "tavora: $tavora   runs: $runs   load: $(cut -d' ' -f1-3 /proc/loadavg)   cpus: $(nproc)"
for name in text binary; do
  in=$work/$name
  echo
  echo "== $name: $(stat -c %s "$in") bytes"

  # Encoding.
  enc=$(best_of "$tavora" codec encode --method lh5 "$in" "$work/$name.lh5")
  "$tavora" codec encode --method lh5 "$in" "$work/$name.lh5"
  ours_size=$(stat -c %s "$work/$name.lh5")
  gz=$(best_of sh -c "gzip -6 -c '$in' > '$work/$name.gz'")
  gz_size=$(stat -c %s "$work/$name.gz")
  jl_size="-" jl=""
  if command -v jlha >/dev/null; then
    cp "$in" "$work/jin_$name"
    jl=$(best_of sh -c "cd '$work' && rm -f j_$name.lzh && jlha co5 j_$name.lzh jin_$name")
    jl_size=$(jlha_member_size "$work/j_$name.lzh")
  fi
  echo " encoding (ratio = jlha time / time)"
  jl_wall=$(awk '{print $1}' <<<"${jl:-0 0}")
  row "tavora lh5" "$size" "$enc" "$jl_wall" "$ours_size bytes ($(awk -v a="$ours_size" -v b="$size" 'BEGIN{printf "%.1f%%", 100*a/b}'))"
  [[ -n $jl ]] && row "jlha -lh5-" "$size" "$jl" "$jl_wall" "$jl_size bytes ($(awk -v a="$jl_size" -v b="$size" 'BEGIN{printf "%.1f%%", 100*a/b}'))"
  row "gzip -6" "$size" "$gz" "$jl_wall" "$gz_size bytes ($(awk -v a="$gz_size" -v b="$size" 'BEGIN{printf "%.1f%%", 100*a/b}'))"
  [[ $jl_size != "-" ]] && echo "  our stream vs jlha's: $ours_size vs $jl_size bytes ($((ours_size - jl_size)))"

  # Decoding the same stream; check every decoder's output once.
  lha_wrap -lh5- "$work/$name.lh5" "$in" "$work/$name.lzh"
  "$tavora" codec decode --method lh5 --size "$size" "$work/$name.lh5" - | cmp -s - "$in" || echo "  !! tavora output differs"
  lhasa -pq "$work/$name.lzh" | cmp -s - "$in" || echo "  !! lhasa output differs"
  bsdtar -xOf "$work/$name.lzh" | cmp -s - "$in" || echo "  !! bsdtar output differs"
  7zz e -so "$work/$name.lzh" 2>/dev/null | cmp -s - "$in" || echo "  !! 7zz output differs"
  dec=$(best_of "$tavora" codec decode --method lh5 --size "$size" "$work/$name.lh5" /dev/null)
  la=$(best_of bsdtar -xOf "$work/$name.lzh")
  lh=$(best_of lhasa -pq "$work/$name.lzh")
  sz=$(best_of 7zz e -so "$work/$name.lzh")
  la_wall=$(awk '{print $1}' <<<"$la")
  echo " decoding (ratio = libarchive time / time)"
  row "tavora lh5" "$size" "$dec" "$la_wall"
  row "libarchive (bsdtar)" "$size" "$la" "$la_wall"
  row "7-Zip (7zz)" "$size" "$sz" "$la_wall"
  row "lhasa" "$size" "$lh" "$la_wall"
done
