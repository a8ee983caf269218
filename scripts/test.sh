#!/usr/bin/env bash
# The test command: installs what is missing, builds the release and the sanitizer
# configurations, fuzzes every parser for a short bounded time, and runs all tests in both.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORA_GUI=ON >/dev/null
cmake --build build/release -j "$jobs"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVORA_SANITIZE=ON -DTAVORA_GUI=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build build/asan -j "$jobs"

scripts/fuzz.sh "${TAVORA_FUZZ_SECONDS:-15}"

echo "== tests: release"
ctest --test-dir build/release --output-on-failure -j "$jobs"
echo "== tests: ASan + UBSan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"
