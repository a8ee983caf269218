#!/usr/bin/env bash
# Speed of tavora against its peers, side by side in one run, as ratios (peer time / our time:
# above 1 means we are faster). Times are CPU seconds (user + sys) of whole processes, best of
# RUNS, because the machine is shared and wall time there says more about the neighbours;
# wall time is shown where parallelism is the point (pack -j).
#
# Tables: encode and decode of a 32 MiB text and a 32 MiB binary corpus (gzip -6, jlha,
# zstd -3, bsdtar, lhasa), compressed sizes, a package of many files (pack, extract, against
# tar | gzip -6, jlha and bsdtar -x of the same files), the cost per file of extracting 1,000 /
# 10,000 / 50,000 files into one folder, and pack -j1 against -jN, with peak memory.
#
# The corpus is built once into CORPUS (default /tmp/tavora-corpus) from this system's files.
# Usage: bench/speed.sh [BUILD_DIR]   (default build/release)
#   RUNS=3  SCALES="1000 10000 50000"  CORPUS=/tmp/tavora-corpus
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tavora=$(realpath "$build/src/tools/tavora")
runs=${RUNS:-3}
scales=${SCALES:-1000 10000 50000}
corpus=${CORPUS:-/tmp/tavora-corpus}
work=$(mktemp -d /tmp/tavora-speed.XXXXXX)
trap 'rm -rf "$work"' EXIT
size=$((32 * 1024 * 1024))
root="$work/root"
t() { "$tavora" --root "$root" "$@"; }

# ---- corpus -------------------------------------------------------------------------------
source bench/peers.sh

# A package folder of many files (documentation and program files of this system, ~64 MB),
# every file installed into the main folder.
build_package() {  # folder
  local dir=$1
  mkdir -p "$dir.tmp"
  python3 - "$dir.tmp" <<'PY'
import os, sys
out = sys.argv[1]
picked, total, limit = [], 0, 64 << 20
def walk(top, want):
    for base, dirs, files in sorted(os.walk(top)):
        dirs.sort()
        for f in sorted(files):
            p = os.path.join(base, f)
            if os.path.islink(p) or not os.path.isfile(p) or not want(p):
                continue
            yield p
text = walk("/usr/share/doc", lambda p: os.path.getsize(p) < 2 << 20)
bins = walk("/usr/lib", lambda p: (".so" in p or os.access(p, os.X_OK)) and 16 << 10 < os.path.getsize(p) < 4 << 20)
for source, share in ((text, 24 << 20), (bins, 40 << 20)):
    got = 0
    for p in source:
        if got >= share or len(picked) >= 2200:
            break
        picked.append(p)
        got += os.path.getsize(p)
lines = []
for i, p in enumerate(picked):
    name = "f%05d_%s" % (i, os.path.basename(p).replace(" ", "_"))[:60]
    with open(p, "rb") as src, open(os.path.join(out, name), "wb") as dst:
        dst.write(src.read())
    lines.append("Installation Directory\t" + name)
open(os.path.join(out, "install.cfg"), "w").write("[Setup Screen]\r\nText Line 1=Benchmark\r\n")
open(os.path.join(out, "finstall.cfg"), "w").write("\r\n".join(lines) + "\r\n")
PY
  mv "$dir.tmp" "$dir"
}

mkdir -p "$corpus"
[[ -s $corpus/text32 ]] || corpus_file "$corpus/text32" "$size" text
[[ -s $corpus/bin32 ]] || corpus_file "$corpus/bin32" "$size" binary
[[ -d $corpus/package ]] || build_package "$corpus/package"
pkg=$corpus/package
pkg_files=$(($(wc -l <"$pkg/finstall.cfg")))
pkg_bytes=$(du -sb "$pkg" | cut -f1)

# ---- measuring ----------------------------------------------------------------------------
# best_of COMMAND...: runs it $runs times, prints "cpu wall peak_kb" of the run with least CPU.
best_of() {
  local best_cpu=999999 best_wall=0 best_kb=0 line
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -o "$work/time" -f '%U %S %e %M' "$@" >/dev/null 2>"$work/err" || {
      cat "$work/err" >&2
      return 1
    }
    line=$(tail -n 1 "$work/time")
    read -r cpu wall kb < <(awk '{printf "%.3f %.3f %d\n", $1 + $2, $3, $4}' <<<"$line")
    if awk -v a="$cpu" -v b="$best_cpu" 'BEGIN{exit !(a < b)}'; then best_cpu=$cpu best_wall=$wall best_kb=$kb; fi
  done
  echo "$best_cpu $best_wall $best_kb"
}
sh_best_of() { best_of sh -c "$1"; }
field() { awk -v n="$2" '{print $n}' <<<"$1"; }
mbs() { awk -v b="$1" -v t="$2" 'BEGIN{ if (t > 0) printf "%.0f", b / 1e6 / t; else print "inf" }'; }
ratio() { awk -v peer="$1" -v ours="$2" 'BEGIN{ if (ours > 0) printf "%.2f", peer / ours; else print "-" }'; }
line() { printf '| %s |\n' "$(IFS='|'; echo "$*" | sed 's/|/ | /g')"; }

echo "# tavora speed, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
  "load $(cut -d' ' -f1-3 /proc/loadavg); runs: $runs (least CPU time kept)"
echo "tavora: $tavora ($(git rev-parse --short HEAD 2>/dev/null || echo '?'))"
echo

# ---- codec: encode, decode, sizes -----------------------------------------------------------
declare -A enc dec sz
for name in text32 bin32; do
  in=$corpus/$name
  enc[$name,tavora]=$(best_of "$tavora" codec encode --method lh5 "$in" "$work/$name.lh5")
  sz[$name,tavora]=$(stat -c %s "$work/$name.lh5")
  enc[$name,gzip]=$(sh_best_of "gzip -6 -c '$in' > '$work/$name.gz'")
  sz[$name,gzip]=$(stat -c %s "$work/$name.gz")
  enc[$name,zstd]=$(sh_best_of "zstd -q -3 -f -c '$in' > '$work/$name.zst'")
  sz[$name,zstd]=$(stat -c %s "$work/$name.zst")
  cp "$in" "$work/j_$name"
  enc[$name,jlha]=$(sh_best_of "cd '$work' && rm -f j_$name.lzh && jlha co5 j_$name.lzh j_$name")
  sz[$name,jlha]=$(jlha_member_size "$work/j_$name.lzh")
  lha_wrap -lh5- "$work/$name.lh5" "$in" "$work/$name.lzh"
  # Every peer must read what we wrote.
  "$tavora" codec decode --method lh5 --size "$size" "$work/$name.lh5" - | cmp -s - "$in" || echo "!! tavora decode of $name differs"
  lhasa -pq "$work/$name.lzh" | cmp -s - "$in" || echo "!! lhasa reads $name differently"
  bsdtar -xOf "$work/$name.lzh" | cmp -s - "$in" || echo "!! bsdtar reads $name differently"
  7zz e -so "$work/$name.lzh" 2>/dev/null | cmp -s - "$in" || echo "!! 7zz reads $name differently"
  dec[$name,tavora]=$(best_of "$tavora" codec decode --method lh5 --size "$size" "$work/$name.lh5" /dev/null)
  dec[$name,bsdtar]=$(best_of bsdtar -xOf "$work/$name.lzh")
  dec[$name,lhasa]=$(best_of lhasa -pq "$work/$name.lzh")
  dec[$name,gzip]=$(best_of gzip -dc "$work/$name.gz")
  dec[$name,zstd]=$(best_of zstd -qdc "$work/$name.zst")
done

table() {  # title array peers...
  local title=$1 arr=$2
  shift 2
  echo "## $title, MB/s of plain data (CPU time); ratio = peer time / tavora time"
  echo
  line "" "${@}"
  line "---" "$(printf -- '---|%.0s' "$@" | sed 's/|$//')"
  for name in text32 bin32; do
    local -n a=$arr
    local ours cells=() p
    ours=$(field "${a[$name,tavora]}" 1)
    for p in "$@"; do
      local cpu
      cpu=$(field "${a[$name,$p]}" 1)
      if [[ $p == tavora ]]; then cells+=("$(mbs $size "$cpu")"); else cells+=("$(mbs $size "$cpu") ($(ratio "$cpu" "$ours"))"); fi
    done
    line "$name" "${cells[@]}"
  done
  echo
}
table "Encode" enc tavora gzip jlha zstd
table "Decode" dec tavora bsdtar lhasa gzip zstd

echo "## Compressed sizes, bytes (tavora / jlha: must stay at or below 1)"
echo
line "" tavora jlha "gzip -6" "zstd -3" "tavora/jlha"
line --- --- --- --- --- ---
for name in text32 bin32; do
  line "$name" "${sz[$name,tavora]}" "${sz[$name,jlha]}" "${sz[$name,gzip]}" "${sz[$name,zstd]}" \
    "$(awk -v a="${sz[$name,tavora]}" -v b="${sz[$name,jlha]}" 'BEGIN{printf "%.4f", a / b}')"
done
echo

# ---- a package of many files --------------------------------------------------------------
mkdir -p "$work/jin"
(cd "$pkg" && cp -- f* "$work/jin/")
pack1=$(best_of "$tavora" --root "$root" pack "$pkg" "$work/dist1" --no-setup -j 1)
packn=$(best_of "$tavora" --root "$root" pack "$pkg" "$work/distn" --no-setup)
# The medium records when it was packed; apart from those bytes -j must not change it.
differing=$(cmp -l "$work/dist1/disk.001" "$work/distn/disk.001" | wc -l || true)
((differing <= 4)) || echo "!! pack -j1 and -jN media differ in $differing bytes"
tgz=$(sh_best_of "tar -C '$work/jin' -cf - . | gzip -6 > '$work/pkg.tgz'")
jl=$(sh_best_of "cd '$work/jin' && rm -f ../pkg.lzh && jlha co5 ../pkg.lzh . >/dev/null")
ext=$(sh_best_of "rm -rf '$work/out' && '$tavora' --root '$root' extract '$work/dist1' '$work/out' --batch")
cmp -s "$work/out/$(ls "$work/jin" | head -1)" "$work/jin/$(ls "$work/jin" | head -1)" || echo "!! extract differs"
bsd=$(sh_best_of "rm -rf '$work/bout' && mkdir '$work/bout' && bsdtar -xf '$work/pkg.lzh' -C '$work/bout'")
tarx=$(sh_best_of "rm -rf '$work/tout' && mkdir '$work/tout' && tar -xzf '$work/pkg.tgz' -C '$work/tout'")
echo "## Package of $pkg_files files, $((pkg_bytes / 1000000)) MB: CPU s (wall s), peak MB; ratio = peer / tavora"
echo
line "" "CPU s" "wall s" "peak MB" "ratio (CPU)"
line --- --- --- --- ---
prow() {  # label measurement reference
  line "$1" "$(field "$2" 1)" "$(field "$2" 2)" "$(awk -v k="$(field "$2" 3)" 'BEGIN{printf "%.1f", k / 1024}')" \
    "$(ratio "$(field "$2" 1)" "$(field "$3" 1)")"
}
prow "tavora pack -j1" "$pack1" "$pack1"
prow "tar + gzip -6" "$tgz" "$pack1"
prow "jlha a (-lh5-)" "$jl" "$pack1"
prow "tavora extract" "$ext" "$ext"
prow "bsdtar -xf (jlha archive)" "$bsd" "$ext"
prow "tar -xzf" "$tarx" "$ext"
echo

echo "## pack -j: wall time on $(nproc) cores (speed-up = -j1 wall / -jN wall)"
echo
mb() { awk -v k="$1" 'BEGIN{printf "%.1f", k / 1024}'; }
line "" "wall s" "CPU s" "peak MB" "speed-up"
line --- --- --- --- ---
line "tavora pack -j1" "$(field "$pack1" 2)" "$(field "$pack1" 1)" "$(mb "$(field "$pack1" 3)")" 1.00
line "tavora pack -j$(nproc)" "$(field "$packn" 2)" "$(field "$packn" 1)" "$(mb "$(field "$packn" 3)")" \
  "$(ratio "$(field "$pack1" 2)" "$(field "$packn" 2)")"
echo

# ---- files in one folder ------------------------------------------------------------------
echo "## Extracting N small files into one folder: CPU µs per file (must not grow with N)"
echo
line N "tavora extract" "bsdtar -xf (tar)" "ratio"
line --- --- --- ---
for n in $scales; do
  dir=$work/many$n
  mkdir -p "$dir"
  python3 - "$dir" "$n" <<'PY'
import os, sys
d, n = sys.argv[1], int(sys.argv[2])
lines = []
for i in range(n):
    name = "File%06d.Txt" % i
    open(os.path.join(d, name), "w").write("file %d\n" % i * 8)
    lines.append("Installation Directory\t" + name)
open(os.path.join(d, "install.cfg"), "w").write("[Setup Screen]\r\nText Line 1=Benchmark\r\n")
open(os.path.join(d, "finstall.cfg"), "w").write("\r\n".join(lines) + "\r\n")
PY
  t pack "$dir" "$work/mdist$n" --no-setup >/dev/null
  (cd "$dir" && tar -cf "$work/many$n.tar" File*)
  r=$runs
  ((n > 10000)) && runs=1
  e=$(sh_best_of "rm -rf '$work/mout' && '$tavora' --root '$root' extract '$work/mdist$n' '$work/mout' --batch")
  b=$(sh_best_of "rm -rf '$work/bout' && mkdir '$work/bout' && bsdtar -xf '$work/many$n.tar' -C '$work/bout'")
  runs=$r
  line "$n" "$(awk -v c="$(field "$e" 1)" -v n="$n" 'BEGIN{printf "%.1f", c * 1e6 / n}')" \
    "$(awk -v c="$(field "$b" 1)" -v n="$n" 'BEGIN{printf "%.1f", c * 1e6 / n}')" "$(ratio "$(field "$b" 1)" "$(field "$e" 1)")"
  rm -rf "$dir" "$work/mdist$n" "$work/many$n.tar" "$work/mout" "$work/bout"
done
