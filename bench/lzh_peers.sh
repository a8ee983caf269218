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

build_input() {  # name, find arguments...
  local out=$work/$1
  shift
  find "$@" -type f -print0 2>/dev/null | sort -z | xargs -0 cat 2>/dev/null | head -c "$size" >"$out" || true
  while (($(stat -c %s "$out") < size)); do cat "$out" "$out" | head -c "$size" >"$out.tmp" && mv "$out.tmp" "$out"; done
}
build_input text /usr/share/doc /usr/share/common-licenses /usr/include \
  \( -name '*.txt' -o -name 'copyright' -o -name '*.h' -o -name 'README*' -o -name '*.md' -o -name 'changelog' \) -size -2M
build_input binary /usr/lib /usr/bin \( -name '*.so*' -o -perm -u+x \) -size +16k

# A level-0 LHA archive of one member: size, checksum, method, sizes, DOS time, attribute,
# level, name, CRC-16.
wrap_lha() {  # method stream original archive
  python3 - "$@" <<'EOF'
import struct, sys
method, stream, original = sys.argv[1].encode(), open(sys.argv[2], 'rb').read(), open(sys.argv[3], 'rb').read()
table = []
for i in range(256):
    c = i
    for _ in range(8):
        c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    table.append(c)
crc = 0
for b in original:
    crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF]
name = b'data.bin'
body = method + struct.pack('<IIIBBB', len(stream), len(original), 0x5A210000, 0x20, 0, len(name)) + name + struct.pack('<H', crc)
with open(sys.argv[4], 'wb') as f:
    f.write(bytes([len(body), sum(body) & 0xFF]) + body + stream + b'\0')
EOF
}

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

row() {  # label "wall cpu" [reference-wall] [note]
  local label=$1 wall cpu ref=${3:-} note=${4:-} mbs cpu_mbs ratio=""
  read -r wall cpu <<<"$2"
  mbs=$(awk -v b="$size" -v t="$wall" 'BEGIN{ if (t > 0) printf "%.1f", b / 1048576 / t; else print "inf" }')
  cpu_mbs=$(awk -v b="$size" -v t="$cpu" 'BEGIN{ if (t > 0) printf "%.1f", b / 1048576 / t; else print "inf" }')
  [[ -n $ref ]] && ratio=$(awk -v r="$ref" -v t="$wall" 'BEGIN{ if (t > 0) printf "%.2fx", r / t }')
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
  echo " encoding (ratio = lh5 time / time)"
  lh5_wall=$(awk '{print $1}' <<<"$enc_lh5")
  row "tavora lzh" "$enc_lzh" "$lh5_wall" "$(percent "$(stat -c %s "$work/$name.lzh")")"
  row "tavora lh5" "$enc_lh5" "$lh5_wall" "$(percent "$(stat -c %s "$work/$name.lh5")")"

  wrap_lha -lh1- "$work/$name.lzh" "$in" "$work/$name.lh1.lzh"
  "$tavora" codec decode --method lzh --size "$size" "$work/$name.lzh" - | cmp -s - "$in" || echo "  !! tavora lzh output differs"
  lhasa -pq "$work/$name.lh1.lzh" | cmp -s - "$in" || echo "  !! lhasa -lh1- output differs"
  dec_lzh=$(best_of "$tavora" codec decode --method lzh --size "$size" "$work/$name.lzh" /dev/null)
  dec_lhasa=$(best_of lhasa -pq "$work/$name.lh1.lzh")
  dec_lh5=$(best_of "$tavora" codec decode --method lh5 --size "$size" "$work/$name.lh5" /dev/null)
  echo " decoding (ratio = lhasa -lh1- time / time)"
  lhasa_wall=$(awk '{print $1}' <<<"$dec_lhasa")
  row "tavora lzh" "$dec_lzh" "$lhasa_wall"
  row "lhasa -lh1-" "$dec_lhasa" "$lhasa_wall"
  row "tavora lh5" "$dec_lh5" "$lhasa_wall"
done
