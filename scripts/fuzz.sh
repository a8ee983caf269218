#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes each for the given number of seconds,
# starting from (a copy of) its checked-in corpus. A crash fails the script and leaves the
# reproducer in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shopt -s nullglob
targets=(fuzz/*_fuzz.cpp)
if ((${#targets[@]} == 0)); then echo "no fuzz targets"; exit 0; fi
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTAVORA_FUZZ=ON -DTAVORA_TESTS=OFF -DTAVORA_GUI=OFF \
  -DTAVORA_SANITIZE=ON -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
cmake --build build/fuzz -j "$(nproc)"
mkdir -p build/fuzz/artifacts
for src in "${targets[@]}"; do
  name=$(basename "$src" .cpp)
  work=build/fuzz/corpus/$name
  mkdir -p "$work" "fuzz/corpus/$name"
  echo "== fuzzing $name for ${seconds}s"
  max_len=65536
  [[ $name == lzh5_roundtrip_fuzz ]] && max_len=262144  # its faults lie past 32 KB of input
  build/fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build/fuzz/artifacts/"$name"- "$work" "fuzz/corpus/$name" 2>&1 | tail -n 2
done
