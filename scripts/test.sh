#!/usr/bin/env bash
# The test command. Every test runs, the quick ones first so that a person sees a result early:
#   1. release build, then the GoogleTest suites and the fuzz-corpus replays (the quick loop),
#   2. the formatting check (clang-format, the repository's .clang-format),
#   3. ASan + UBSan build of the libraries and the tests only, and the same suites under it,
#   4. ThreadSanitizer (clang) build of the three test programs that run threads, and the suites
#      that do: pack -j and every pack (one coding thread per processor), the coding threads of
#      the archive writer, the medium checksums, the folder-name cache,
#   5. libFuzzer on every parser for TAVORA_FUZZ_SECONDS each (default 15), two at a time.
# It stops at the first stage that fails and ends with a summary of every stage and its time.
# Usage: scripts/test.sh [--quick]   (--quick: stage 1 only, the loop to run while working)
# ccache, when installed, keeps the objects of earlier runs of all four configurations.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1
scripts/install-deps.sh
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Paths below the checkout are hashed relative to it, so a clone in another folder reuses the objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

summary=()
stage_start=0
begin() {
  echo
  echo "== $1"
  stage_name=$1
  stage_start=$SECONDS
}
finish() {  # finish STATUS
  summary+=("$(printf '%-44s %-6s %4ds' "$stage_name" "$1" $((SECONDS - stage_start)))")
}
report() {
  echo
  echo "== summary"
  printf '%s\n' "${summary[@]}"
  echo "total ${SECONDS}s"
}
run_stage() {  # run_stage NAME COMMAND...
  begin "$1"
  shift
  if "$@"; then
    finish ok
  else
    finish FAILED
    report
    exit 1
  fi
}

# The full log goes to BUILD/test.log; the screen gets the count, or the failures in full.
suites() {  # suites BUILD_DIR [CTEST OPTIONS...]
  local dir=$1 log=$1/test.log
  shift
  if ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" >"$log" 2>&1; then
    grep -E "tests passed|Total Test time" "$log"
  else
    grep -E -B2 -A40 "\*\*\*(Failed|Exception)|FAILED|tests failed" "$log" | tail -n 400
    echo "(the whole log: $log)"
    return 1
  fi
}
release_build() { JOBS=$jobs scripts/build-release.sh; }  # the main job's build (demo.sh)
release_tests() { suites build/release; }
format_check() {
  # Lists every file that clang-format would change; the fix is clang-format -i on them.
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}
asan_build() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVORA_SANITIZE=ON -DTAVORA_GUI=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" "${launcher[@]}" >/dev/null &&
    # Only what the tests run: the suites, the corpus replays and the tools they start.
    cmake --build build/asan -j "$jobs" --target all_tests
}
asan_tests() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 suites build/asan
}

# The threaded code under ThreadSanitizer: the libraries, tavora and the test programs that run
# it (-O1, as the ASan build). A race reported makes the test fail: the program exits 66.
tsan_build() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DTAVORA_SANITIZE_THREAD=ON -DTAVORA_GUI=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" "${launcher[@]}" >/dev/null &&
    cmake --build build/tsan -j "$jobs" --target test_archive test_platform test_tools
}
tsan_tests() {
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 suites build/tsan --timeout 600 \
    -R '^(PackCommandTest|ArchiveWriterFileTest|MediumChecksumsTest|FolderNamesTest|JobsTest)\.'
}

run_stage "release: build" release_build
run_stage "release: suites and corpus replays" release_tests
if ((quick)); then
  report
  exit 0
fi
run_stage "format: clang-format check" format_check
run_stage "ASan + UBSan: build (libraries and tests)" asan_build
run_stage "ASan + UBSan: suites and corpus replays" asan_tests
run_stage "TSan: build (threaded tests)" tsan_build
run_stage "TSan: pack -j, install and extract -j, checksums, folder names" tsan_tests
run_stage "fuzzing: ${TAVORA_FUZZ_SECONDS:-15}s per parser" scripts/fuzz.sh "${TAVORA_FUZZ_SECONDS:-15}"
report
