#!/usr/bin/env bash
# The main job on the built-in example: builds the tools and shows them at work on a
# demonstration Windows environment in build/demo-root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORA_GUI=ON >/dev/null
cmake --build build/release -j "$(nproc)"
tavora=build/release/src/tools/tavora
root=build/demo-root
echo "== tavora env"
"$tavora" --root "$root" env
echo "== tavora path"
"$tavora" --root "$root" path 'C:\WINDOWS\System32\..\Temp' 'c:\program files\Tool\..\..\..\x.txt' "$PWD/README.md"
