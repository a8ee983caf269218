#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes each for the given number of seconds,
# starting from (a copy of) its checked-in corpus, as many at a time as there are processors.
# A crash fails the script and leaves the reproducer in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shopt -s nullglob
targets=(fuzz/*_fuzz.cpp)
if ((${#targets[@]} == 0)); then echo "no fuzz targets"; exit 0; fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTAVORA_FUZZ=ON -DTAVORA_TESTS=OFF -DTAVORA_GUI=OFF \
  -DTAVORA_SANITIZE=ON -DCMAKE_CXX_FLAGS="-O1 -g" "${launcher[@]}" >/dev/null
cmake --build build/fuzz -j "$(nproc)"
mkdir -p build/fuzz/artifacts build/fuzz/logs

fuzz_one() {  # fuzz_one NAME: its output goes to a log, shown when it is done
  local name=$1 work=build/fuzz/corpus/$1 max_len=65536
  [[ $name == lzh5_roundtrip_fuzz ]] && max_len=262144  # its faults lie past 32 KB of input
  mkdir -p "$work" "fuzz/corpus/$name"
  build/fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build/fuzz/artifacts/"$name"- "$work" "fuzz/corpus/$name" >build/fuzz/logs/"$name".log 2>&1
}

failed=()
running=()
names=()
wait_one() {  # waits for the oldest run and reports it
  local pid=${running[0]} name=${names[0]}
  running=("${running[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then
    echo "== fuzzed $name for ${seconds}s: $(tail -n 1 build/fuzz/logs/"$name".log)"
  else
    echo "== fuzzing $name FAILED (build/fuzz/logs/$name.log):"
    tail -n 30 build/fuzz/logs/"$name".log
    failed+=("$name")
  fi
}
for src in "${targets[@]}"; do
  name=$(basename "$src" .cpp)
  fuzz_one "$name" &
  running+=($!)
  names+=("$name")
  ((${#running[@]} < $(nproc))) || wait_one
done
while ((${#running[@]})); do wait_one; done
if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
