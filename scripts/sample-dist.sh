#!/usr/bin/env bash
# Builds the sample distribution medium into build/sample-dist: the package examples/sample as it
# stands, packed by `tavora pack` into small segments so that the set spans several of them.
# Usage: scripts/sample-dist.sh [BUILD_DIR] [SEGMENT_SIZE]
#   BUILD_DIR     a configured and built tree with tavora (default build/release)
#   SEGMENT_SIZE  bytes per segment (default 16384, the smallest pack takes)
# The built setup program is packed as setup.exe when the tree has it; otherwise the medium
# is made without one and says so. The sample's program orrery.exe is the Windows program the
# build makes from examples/sample/orrery.c with mingw-w64 when the tree has it (it shows
# what the installation wrote); otherwise the shell stand-in of examples/sample.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
segment_size=${2:-16384}
tavora="$build/src/tools/tavora"
[ -x "$tavora" ] || { echo "sample-dist: $tavora not built" >&2; exit 1; }

out=build/sample-dist
rm -rf "$out"

setup_option=(--no-setup)
[ -x "$build/src/setup/setup" ] && setup_option=(--setup "$build/src/setup/setup")
package=examples/sample
if [ -f "$build/examples/sample/orrery.exe" ]; then
  package=build/sample-package
  rm -rf "$package"
  cp -R examples/sample "$package"
  cp "$build/examples/sample/orrery.exe" "$package/orrery.exe"
fi
"$tavora" --root build/sample-root pack "$package" "$out" --segment-size "$segment_size" --method lh5 \
  "${setup_option[@]}"
