#!/usr/bin/env bash
# The -lh5- encoder of an earlier commit and the one of this tree, side by side in one run, on
# the corpus of bench/lzh5_peers.sh (32 MiB of this system's text, 32 MiB of its binaries) and
# on any further files named.
#
# Both encoders are compiled from source into two copies of bench/lzh5_encode_run.cpp (the
# earlier one taken with `git show REV:src/archive/Lzh5Encoder.cpp`, each renamed at compile
# time) and linked with this tree's libraries, so the decoder that checks them is the same.
# Each row gives the encoding time (wall and CPU; MB/s from the CPU time, as the machine may be
# busy) of the best of RUNS runs (default 3), the stream size, jlha's size
# for the same input, and how many bytes our decoder gets back wrong. An encoder that has not
# finished after LIMIT seconds (default 120) is stopped and shown as such.
#
# Usage: bench/lzh5_before_after.sh [REV] [FILE...]
#   REV default: ef1e0bc, "LZH5 encoder: 16-bit tree links, branching tree walk", whose encoder
#   loops on the binaries and gets bytes wrong in the text. The libraries come from build/release
#   (build the `archive` target first).
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-ef1e0bc}
shift || true
build=${BUILD:-build/release}
runs=${RUNS:-3}
limit=${LIMIT:-120}
size=$((32 * 1024 * 1024))
work=$(mktemp -d /tmp/lzh5-before-after.XXXXXX)
trap 'rm -rf "$work"' EXIT

libs=("$build/src/archive/libarchive.a" "$build/src/state/libstate.a" "$build/src/platform/libplatform.a")
for lib in "${libs[@]}"; do [[ -f $lib ]] || { echo "missing $lib: build the archive target" >&2; exit 1; }; done
git show "$rev:src/archive/Lzh5Encoder.cpp" >"$work/before.cpp"
cp src/archive/Lzh5Encoder.cpp "$work/after.cpp"
for which in before after; do
  c++ -std=c++20 -O3 -DNDEBUG -Isrc -DCompressLZH5=CompressLZH5_$which -DLZH5_ENCODER=CompressLZH5_$which \
    bench/lzh5_encode_run.cpp "$work/$which.cpp" "${libs[@]}" -o "$work/run_$which"
done

source bench/peers.sh
corpus_file "$work/text" "$size" text
corpus_file "$work/binary" "$size" binary
inputs=("$work/text" "$work/binary" "$@")

jlha_size() {  # file: the -lh5- member size jlha writes for it, or "-"
  command -v jlha >/dev/null || { echo -; return; }
  local dir=$work/jlha
  rm -rf "$dir" && mkdir -p "$dir" && cp "$1" "$dir/in"
  (cd "$dir" && jlha co5 out.lzh in >/dev/null 2>&1) || { echo -; return; }
  jlha_member_size "$dir/out.lzh"
}

run() {  # which file: "seconds size wrong" of the fastest run, or "stopped"
  local best="" line
  for ((i = 0; i < runs; i++)); do
    if ! line=$(timeout "$limit" "$work/run_$1" "$2"); then echo "stopped"; return; fi
    if [[ -z $best ]] || awk -v a="$(cut -d" " -f2 <<<"$line")" -v b="$(cut -d" " -f2 <<<"$best")" 'BEGIN{exit !(a < b)}'; then best=$line; fi
  done
  echo "$best"
}

echo "before: $rev   after: this tree   runs: $runs   load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %10s  %-7s %8s %8s %8s %11s %7s\n' input bytes encoder wall-s cpu-s MB/s stream "wrong"
for in in "${inputs[@]}"; do
  bytes=$(stat -c %s "$in")
  for which in before after; do
    result=$(run "$which" "$in")
    if [[ $result == stopped ]]; then
      printf '%-10s %10s  %-7s %s\n' "$(basename "$in")" "$bytes" "$which" "stopped after ${limit}s"
      continue
    fi
    read -r seconds cpu stream wrong <<<"$result"
    mbs=$(awk -v b="$bytes" -v t="$cpu" 'BEGIN{ if (t > 0) printf "%.1f", b / 1048576 / t; else print "inf" }')
    printf '%-10s %10s  %-7s %8s %8s %8s %11s %7s\n' "$(basename "$in")" "$bytes" "$which" "$seconds" "$cpu" "$mbs" "$stream" "$wrong"
  done
  printf '%-10s %10s  %-7s %8s %8s %8s %11s\n' "" "" jlha "" "" "" "$(jlha_size "$in")"
done
