#!/usr/bin/env bash
# Regenerates the seed corpus of archive_fuzz with our own writer: small archives of every
# method and lock type, folders, a name that climbs out with "..", and a truncated archive.
# Usage: fuzz/make_archive_seeds.sh path/to/tavora
set -euo pipefail
tool=$(realpath "$1")
cd "$(dirname "$0")"
out=$(pwd)/corpus/archive_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p src/sub
printf 'hello hello hello hello\n' >src/a.txt
printf 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB\n' >src/sub/runs.txt
: >src/empty
mkdir -p x && printf 'climb\n' >x/zz.txt
# Fixed dates keep the seeds the same from one run to the next.
find src x -exec touch -d '2020-02-02 12:00:00' {} +
t() { "$tool" --root "$work/root" "$@" >/dev/null; }
mkdir -p "$out"
for method in none rle lzh lh5; do
  t archive create "./$method.zlk" ./src --method "$method"
  cp "$method.zlk" "$out/$method.zlk"
done
t archive create ./lock1.zlk ./src/a.txt --method none --key 4660
t archive create ./lock2.zlk ./src/a.txt --method lzh --key 4660 --scramble
cp lock1.zlk lock2.zlk "$out/"
head -c 60 lzh.zlk >"$out/truncated.zlk"
# A name with "..": the writer stores names as given, so build it under a folder and patch it.
t archive create ./climb.zlk ./x/zz.txt --method none
sed 's/x\\zz\.txt/..\\z.txt/' climb.zlk >"$out/climb.zlk"
ls -l "$out"
