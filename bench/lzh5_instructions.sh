#!/usr/bin/env bash
# Instructions per file of the -lh5- encoder, an earlier commit's against this tree's, counted by
# callgrind (the encoder alone, independent of the machine's load), with the bytes each keeps and
# whether their streams are the same bytes. Sets: 2,000 slices of 200-2,000 bytes as
# bench/pack_small.sh makes them (its generator and seed), and the files named.
#
# Usage: bench/lzh5_instructions.sh [REV] [FILE...]   (REV default: main; libraries from
#   build/release: build the `archive` target first)
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-main}
shift || true
build=${BUILD:-build/release}
work=$(mktemp -d /tmp/lzh5-instructions.XXXXXX)
trap 'rm -rf "$work"' EXIT
command -v valgrind >/dev/null || { echo "needs valgrind" >&2; exit 1; }

libs=("$build/src/archive/libarchive.a" "$build/src/state/libstate.a" "$build/src/platform/libplatform.a")
for lib in "${libs[@]}"; do [[ -f $lib ]] || { echo "missing $lib: build the archive target" >&2; exit 1; }; done
git show "$rev:src/archive/Lzh5Encoder.cpp" >"$work/before.cpp"
cp src/archive/Lzh5Encoder.cpp "$work/after.cpp"
for which in before after; do
  c++ -std=c++20 -O2 -DNDEBUG -Isrc -DCompressLZH5=CompressLZH5_$which -DLZH5_ENCODER=CompressLZH5_$which \
    bench/lzh5_encode_many.cpp "$work/$which.cpp" "${libs[@]}" -o "$work/run_$which"
done

eval "$(sed -n '/^make_package() {/,/^}/p' bench/pack_small.sh)"
make_package "$work/slices" 2000 20
sets=("slices:$(ls "$work"/slices/Dir*/*.dat | tr '\n' ' ')")
(($# > 0)) && sets+=("named:$*")

echo "before: $rev   after: this tree"
echo
echo "| set | files | before instr/file | after instr/file | before bytes | after bytes | same streams |"
echo "|---|---|---|---|---|---|---|"
for set in "${sets[@]}"; do
  name=${set%%:*}
  read -r -a files <<<"${set#*:}"
  declare -A instr line
  for which in before after; do
    line[$which]=$("$work/run_$which" "${files[@]}")
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" --toggle-collect="tavora::CompressLZH5*" \
      "$work/run_$which" "${files[@]}" 2>"$work/cg.log" >/dev/null
    instr[$which]=$(awk '/Collected :/ {print $4}' "$work/cg.log")
  done
  n=${#files[@]}
  kept() { sed 's/.*kept \([0-9]*\).*/\1/' <<<"$1"; }
  hash() { sed 's/.*streams //' <<<"$1"; }
  same=no
  [[ $(hash "${line[before]}") == $(hash "${line[after]}") ]] && same=yes
  printf "| %s | %d | %d k | %d k | %d | %d | %s |\n" "$name" "$n" $((instr[before] / n / 1000)) \
    $((instr[after] / n / 1000)) "$(kept "${line[before]}")" "$(kept "${line[after]}")" "$same"
done
