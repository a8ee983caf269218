#!/usr/bin/env bash
# The main job on the built-in example: builds the tools and setup, packs the sample package
# (examples/sample) into a distribution medium that spans several segments, and shows what
# tavora reads from it: the configuration preview, the listing and a full test of the set.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORA_GUI=ON >/dev/null
cmake --build build/release -j "$(nproc)"
tavora=build/release/src/tools/tavora
root=build/sample-root
echo "== tavora env"
"$tavora" --root "$root" env
echo "== tavora pack (examples/sample -> build/sample-dist)"
scripts/sample-dist.sh build/release
ls -l build/sample-dist
echo "== tavora config"
"$tavora" --root "$root" config build/sample-dist
echo "== tavora list"
"$tavora" --root "$root" list build/sample-dist
echo "== tavora test"
"$tavora" --root "$root" test build/sample-dist --batch
