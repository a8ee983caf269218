#!/usr/bin/env bash
# Our -lh5- stream sizes against jlha's, file by file: the 32 MiB text and binary files and every
# file of the package folder of bench/speed.sh's corpus (CORPUS, default /tmp/tavora-corpus; run
# bench/speed.sh once to build it), or the files named.
#
# The encoder of this tree is compiled into bench/lzh5_encode_run.cpp, which also decodes every
# stream with our decoder and counts the bytes it gets back wrong. jlha packs all the files into
# one archive (-lh5-, it stores a file whose stream would not pay); its member sizes are read
# with `lhasa v`. A file counts as larger than jlha's when our stream, or the file itself where
# the stream does not pay (the archive then stores it), is larger than jlha's member.
#
# Prints the files that are larger than jlha's, then a summary. ALL=1 prints every file.
# Usage: bench/lzh5_corpus_sizes.sh [FILE...]   (libraries from build/release: build `archive`)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/release}
corpus=${CORPUS:-/tmp/tavora-corpus}
work=$(mktemp -d /tmp/lzh5-corpus-sizes.XXXXXX)
trap 'rm -rf "$work"' EXIT

if (($# == 0)); then
  [[ -s $corpus/text32 && -d $corpus/package ]] || { echo "no corpus in $corpus: run bench/speed.sh" >&2; exit 1; }
  set -- "$corpus/text32" "$corpus/bin32" "$corpus"/package/*
fi
libs=("$build/src/archive/libarchive.a" "$build/src/state/libstate.a" "$build/src/platform/libplatform.a")
for lib in "${libs[@]}"; do [[ -f $lib ]] || { echo "missing $lib: build the archive target" >&2; exit 1; }; done
c++ -std=c++20 -O3 -DNDEBUG -Isrc -DLZH5_ENCODER=CompressLZH5 bench/lzh5_encode_run.cpp \
  src/archive/Lzh5Encoder.cpp "${libs[@]}" -o "$work/run"

# Flat copies under unique names, so jlha's archive has one member per file.
mkdir "$work/in"
i=0
for f in "$@"; do
  cp -- "$f" "$work/in/$(printf 'm%05d' $i)"
  i=$((i + 1))
done
(cd "$work/in" && jlha co5 ../j.lzh . >/dev/null 2>&1)
lhasa v "$work/j.lzh" | awk '$5 ~ /^-lh[05]-$/ {print $NF, $2}' | sort >"$work/jlha"
(cd "$work/in" && ls) | sort >"$work/names"
(cd "$work/in" && "$work/run" $(cat "$work/names")) >"$work/ours"

paste -d' ' "$work/names" "$work/ours" | join - "$work/jlha" | while read -r name _ _ ours wrong jlha; do
  i=$((10#${name#m}))
  echo "$i $ours $wrong $jlha $(stat -c %s "$work/in/$name")"
done | sort -n | awk -v all="${ALL:-0}" -v names="$(printf '%s\n' "$@")" '
  BEGIN { n = split(names, file, "\n") }
  {
    name = file[$1 + 1]; ours = $2; wrong = $3; jlha = $4; size = $5
    kept = ours < size ? ours : size
    files++; sum_ours += kept; sum_jlha += jlha; bad += wrong > 0
    over = kept > jlha
    larger += over
    if (jlha > 0 && kept / jlha > worst) { worst = kept / jlha; worst_name = name }
    if (over || wrong || all) printf "%s%s: ours %d, jlha %d, file %d%s\n", over ? "LARGER " : "", name, ours, jlha, size, wrong ? ", " wrong " bytes decode wrong" : ""
  }
  END {
    printf "files: %d; larger than jlha: %d; decoded wrong: %d\n", files, larger, bad
    printf "total: ours %d, jlha %d (%.4f); worst ours/jlha: %.4f (%s)\n", sum_ours, sum_jlha, sum_ours / sum_jlha, worst, worst_name
  }'
