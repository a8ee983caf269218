#!/usr/bin/env bash
# The registry and INI layer at scale, side by side in one run (least CPU time of RUNS runs; a
# peer binary, when given, runs alternately with ours):
#   1. 10,000 values as one `tavora reg import` against 10,000 `tavora reg add` (ADDS of them),
#      and one `reg add` against a one-value import (one load and one write) on a small and a
#      large hive (LARGE values, about 3 MB): an add should cost what the load and write cost;
#   2. an installation with 1,000 INIREG entries (500 INI, 500 registry);
#   3. the sample (scripts/sample-dist.sh) installed and uninstalled in a plain root and in a
#      Wine prefix made by `wineboot -i` (skipped with a message without wine);
#   4. an installation of KEYS registry entries (200,000) and the uninstall of its log: time and
#      peak memory.
# Usage: bench/registry_scale.sh [BUILD_DIR]    (default build/release)
#   PEER=path/to/other/tavora  the same cases with another build (for example the one before a
#                              change), each run right after ours
#   RUNS=3 ADDS=10000 LARGE=100000 KEYS=200000 SKIP_WINE=1   sizes and switches
#   LOOP_RUNS=1        runs of the long reg add loops (each takes minutes before the change)
#   PEER_TIMEOUT=300   seconds the peer may take for the long uninstall log (">" when it did not end)
# Prints markdown tables: CPU s (user+system), wall s, peak MB (maximum resident set).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tavora=$(realpath "$build/src/tools/tavora")
peer=${PEER:+$(realpath "$PEER")}
runs=${RUNS:-3}
loop_runs=${LOOP_RUNS:-1}
peer_timeout=${PEER_TIMEOUT:-300}
adds=${ADDS:-10000}
large=${LARGE:-100000}
keys=${KEYS:-200000}
[ -x "$tavora" ] || { echo "registry_scale: $tavora not built" >&2; exit 1; }
work=$(mktemp -d /tmp/tavora-regbench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all

# measure CMD...: "cpu wall peak_mb" of one run of CMD (its output dropped).
measure() {
  if ! /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" </dev/null; then
    echo "registry_scale: failed: $*" >&2
    tail -n 5 "$work/out" "$work/err" >&2
    exit 1
  fi
  awk '{printf "%.3f %.3f %.1f\n", $1 + $2, $3, $4 / 1024}' "$work/time"
}

# best PREPARE CMD...: runs PREPARE then CMD, RUNS times; the run of least CPU time.
best() {
  local prepare=$1
  shift
  local line result=""
  for ((i = 0; i < runs; i++)); do
    $prepare
    line=$(measure "$@") || continue
    if [ -z "$result" ] || awk -v a="$line" -v b="$result" 'BEGIN{split(a,x," ");split(b,y," ");exit !(x[1]<y[1])}'; then
      result=$line
    fi
  done
  echo "$result"
}

row() {  # row LABEL "cpu wall mb" [REFERENCE_CPU]
  local label=$1 m=$2 ref=${3:-}
  if [ -z "$m" ]; then
    echo "| $label | failed (see the messages) | | | |"
    return
  fi
  read -r cpu wall mb <<<"$m"
  local ratio=""
  [ -n "$ref" ] && ratio=$(awk -v a="$cpu" -v b="$ref" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}')
  echo "| $label | $cpu | $wall | $mb | $ratio |"
}

nothing() { :; }
binaries=("$tavora")
names=("tavora")
if [ -n "$peer" ]; then
  binaries+=("$peer")
  names+=("peer")
fi

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); runs: $runs (least CPU time kept)"
echo "tavora: $tavora ($(git rev-parse --short HEAD))${peer:+; peer: $peer}"
echo

# --- 1. reg import against reg add ---------------------------------------------------------
# Values in keys of 100 values each, as an import and as the reg add commands.
awk -v n="$adds" 'BEGIN{printf "Windows Registry Editor Version 5.00\r\n\r\n";
  for (i = 0; i < n; i++) { if (i % 100 == 0) printf "[HKEY_LOCAL_MACHINE\\Software\\Bench\\K%d]\r\n", i / 100;
    printf "\"V%d\"=\"value %d\"\r\n", i, i } }' >"$work/values.reg"
awk -v n="$large" 'BEGIN{printf "Windows Registry Editor Version 5.00\r\n\r\n";
  for (i = 0; i < n; i++) { if (i % 100 == 0) printf "[HKEY_LOCAL_MACHINE\\Software\\Large\\K%d]\r\n", i / 100;
    printf "\"Setting%d\"=\"C:\\\\Program Files\\\\Large\\\\data%d.bin\"\r\n", i, i } }' >"$work/large.reg"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\One]\r\n"V"="1"\r\n' >"$work/one.reg"
"$tavora" --root "$work/large-root" reg import "$work/large.reg" >/dev/null 2>&1
large_bytes=$(stat -c %s "$work/large-root/registry/HKEY_LOCAL_MACHINE.reg")
cat >"$work/adds.sh" <<EOF
#!/usr/bin/env bash
set -e
for ((i = 0; i < \$3; i++)); do "\$1" --root "\$2" reg add "HKLM\\Software\\Bench\\K\$((i / 100))" /v "V\$i" /d "value \$i" /f >/dev/null; done
EOF
chmod +x "$work/adds.sh"
fresh_small() { rm -rf "$work/small-root"; mkdir -p "$work/small-root"; "$tavora" --root "$work/small-root" env >/dev/null 2>&1 || true; }
fresh_large() { rm -rf "$work/big"; cp -a "$work/large-root" "$work/big"; }
sample_adds=$(( adds < 200 ? adds : 200 ))

echo "### reg: $adds values as one import and as $adds reg add; single changes on a small and a large hive ($large values, $((large_bytes / 1024)) KB)"
echo
echo "| case | CPU s | wall s | peak MB | ratio (CPU) |"
echo "| --- | --- | --- | --- | --- |"
for n in "${!binaries[@]}"; do
  b=${binaries[$n]}
  imp=$(best fresh_small "$b" --root "$work/small-root" reg import "$work/values.reg")
  row "${names[$n]}: reg import of $adds values, small hive" "$imp" "$(cut -d' ' -f1 <<<"$imp")"
  add=$(runs=$loop_runs best fresh_small "$work/adds.sh" "$b" "$work/small-root" "$adds")
  row "${names[$n]}: $adds × reg add, small hive (ratio to the import)" "$add" "$(cut -d' ' -f1 <<<"$imp")"
  one_small=$(best nothing "$b" --root "$work/small-root" reg import "$work/one.reg")
  add_small=$(best nothing "$b" --root "$work/small-root" reg add 'HKLM\Software\One' /v W /d 2 /f)
  one_large=$(best fresh_large "$b" --root "$work/big" reg import "$work/one.reg")
  add_large=$(best fresh_large "$b" --root "$work/big" reg add 'HKLM\Software\One' /v W /d 2 /f)
  row "${names[$n]}: one-value import (load + write), small hive" "$one_small"
  row "${names[$n]}: one reg add, small hive (ratio to load + write)" "$add_small" "$(cut -d' ' -f1 <<<"$one_small")"
  row "${names[$n]}: one-value import (load + write), large hive" "$one_large"
  row "${names[$n]}: one reg add, large hive (ratio to load + write)" "$add_large" "$(cut -d' ' -f1 <<<"$one_large")"
  many_large=$(runs=$loop_runs best fresh_large "$work/adds.sh" "$b" "$work/big" "$sample_adds")
  row "${names[$n]}: $sample_adds × reg add, large hive" "$many_large"
done
echo

# --- packages ----------------------------------------------------------------------------
# make_package DIR INI_ENTRIES REG_ENTRIES: the sample with that many more INIREG entries.
make_package() {
  local dir=$1 ini=$2 reg=$3
  rm -rf "$dir"
  cp -r examples/sample "$dir"
  python3 - "$dir/install.cfg" "$ini" "$reg" <<'EOF'
import re, sys
path, ini, reg = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
text = open(path, newline='').read()
m = re.search(r'\[INI\\Registry\]\r?\nCount=(\d+)\r?\n', text)
nl = '\r\n' if '\r\n' in text else '\n'
count = int(m.group(1))
lines = []
for i in range(ini):
    lines.append(f'INIREG {count + i}=BENCH{i % 5}.INI,Section{i % 20},Key{i},Value {i}')
for i in range(reg):
    lines.append(f'INIREG {count + ini + i}=HKEY_LOCAL_MACHINE\\Software\\Bench\\K{i // 10},Settings{i % 10},Value,Data {i}')
end = text.index(nl + nl, m.end()) if (nl + nl) in text[m.end():] else len(text)
body = text[:end] + ''.join(nl + l for l in lines) + text[end:]
body = body.replace(m.group(0), f'[INI\\Registry]{nl}Count={count + ini + reg}{nl}', 1)
open(path, 'w', newline='').write(body)
EOF
  "$tavora" --root "$work/pack-root" pack "$dir" "$dir.dist" --segment-size 1000000 --method lh5 --no-setup >/dev/null
}

install_cmd() {  # install_cmd BINARY ROOT DIST
  echo "$1" --root "$2" install "$3" --accept-license --no-launch-apps --batch
}

# --- 2. 1,000 INIREG entries -----------------------------------------------------------------
make_package "$work/inireg" 500 500
fresh_inireg() { rm -rf "$work/inireg-root"; }
echo "### install with 1,000 INIREG entries (500 INI in 5 files, 500 registry)"
echo
echo "| case | CPU s | wall s | peak MB | ratio (CPU) |"
echo "| --- | --- | --- | --- | --- |"
first=""
for n in "${!binaries[@]}"; do
  m=$(best fresh_inireg $(install_cmd "${binaries[$n]}" "$work/inireg-root" "$work/inireg.dist"))
  [ -z "$first" ] && first=$(cut -d' ' -f1 <<<"$m")
  row "${names[$n]}: install" "$m" "$first"
done
echo

# --- 3. the sample in a plain root and in a Wine prefix --------------------------------------
scripts/sample-dist.sh "$build" >/dev/null
sample=$(realpath build/sample-dist)
title="Orrery Star Atlas 2.1"
echo "### the sample: install and uninstall in a plain root and in a Wine prefix"
echo
wine_ok=""
if [ -z "${SKIP_WINE:-}" ] && command -v wineboot >/dev/null && command -v wineserver >/dev/null; then
  if WINEPREFIX="$work/prefix-template" wineboot -i >/dev/null 2>&1 && WINEPREFIX="$work/prefix-template" wineserver -w; then
    wine_ok=1
    echo "prefix: wineboot -i ($(wine --version 2>/dev/null)), system.reg $(($(stat -c %s "$work/prefix-template/system.reg") / 1024)) KB, user.reg $(($(stat -c %s "$work/prefix-template/user.reg") / 1024)) KB"
    echo
  fi
fi
[ -z "$wine_ok" ] && { echo "(no Wine prefix: wine is missing or SKIP_WINE is set; only the plain root is measured)"; echo; }
echo "| case | CPU s | wall s | peak MB | ratio (CPU) to the plain root |"
echo "| --- | --- | --- | --- | --- |"
fresh_plain() { rm -rf "$work/plain"; }
fresh_prefix() { rm -rf "$work/prefix"; cp -a "$work/prefix-template" "$work/prefix"; }
installed_plain() { fresh_plain; $(install_cmd "$current" "$work/plain" "$sample") >/dev/null 2>&1; }
installed_prefix() { fresh_prefix; $(install_cmd "$current" "$work/prefix" "$sample") >/dev/null 2>&1; }
for n in "${!binaries[@]}"; do
  current=${binaries[$n]}
  pi=$(best fresh_plain $(install_cmd "$current" "$work/plain" "$sample"))
  row "${names[$n]}: install, plain root" "$pi" "$(cut -d' ' -f1 <<<"$pi")"
  if [ -n "$wine_ok" ]; then
    wi=$(best fresh_prefix $(install_cmd "$current" "$work/prefix" "$sample"))
    row "${names[$n]}: install, Wine prefix" "$wi" "$(cut -d' ' -f1 <<<"$pi")"
  fi
  pu=$(best installed_plain "$current" --root "$work/plain" uninstall "$title" --yes-all)
  row "${names[$n]}: uninstall, plain root" "$pu" "$(cut -d' ' -f1 <<<"$pu")"
  if [ -n "$wine_ok" ]; then
    wu=$(best installed_prefix "$current" --root "$work/prefix" uninstall "$title" --yes-all)
    row "${names[$n]}: uninstall, Wine prefix" "$wu" "$(cut -d' ' -f1 <<<"$pu")"
  fi
done
if [ -n "$wine_ok" ]; then
  # One load and one write of both hives of the prefix: the allowance beyond 1.5x the plain root.
  fresh_prefix
  lw=$(best nothing "$tavora" --root "$work/prefix" reg import "$work/one.reg")
  row "tavora: one load + write of system.reg (one-value import)" "$lw"
fi
echo

# --- 4. a long uninstall log -------------------------------------------------------------------
make_package "$work/keys" 0 "$keys"
echo "### $keys registry entries: install, and uninstall of the log"
echo
echo "| case | CPU s | wall s | peak MB | ratio (CPU) |"
echo "| --- | --- | --- | --- | --- |"
fresh_keys() { rm -rf "$work/keys-root"; }
m=$(best fresh_keys $(install_cmd "$tavora" "$work/keys-root" "$work/keys.dist"))
row "tavora: install" "$m"
log=$(find "$work/keys-root/drive_c" -name uninstaller.cfg | head -1)
hive=$(stat -c %s "$work/keys-root/registry/HKEY_LOCAL_MACHINE.reg")
rm -rf "$work/keys-installed"
cp -a "$work/keys-root" "$work/keys-installed"
echo "| (uninstall log $(($(stat -c %s "$log") / 1024)) KB, hive $((hive / 1024)) KB) | | | | |"
first=""
for n in "${!binaries[@]}"; do
  current=${binaries[$n]}
  reinstalled() { rm -rf "$work/keys-root"; cp -a "$work/keys-installed" "$work/keys-root"; }
  if [ "$n" -eq 0 ]; then
    m=$(best reinstalled "$current" --root "$work/keys-root" uninstall "$title" --yes-all)
    first=$(cut -d' ' -f1 <<<"$m")
    row "${names[$n]}: uninstall" "$m" "$first"
    dry=$(best nothing "$current" --root "$work/keys-installed" uninstall "$title" --yes-all --dry-run)
    row "${names[$n]}: uninstall --dry-run (the log and manifest read, nothing changed)" "$dry" "$first"
  else
    reinstalled
    if m=$(measure timeout "$peer_timeout" "$current" --root "$work/keys-root" uninstall "$title" --yes-all 2>/dev/null); then
      row "${names[$n]}: uninstall" "$m" "$first"
    else
      echo "| ${names[$n]}: uninstall | > $peer_timeout (stopped) | | | |"
    fi
  fi
done
