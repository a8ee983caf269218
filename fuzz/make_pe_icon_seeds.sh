#!/usr/bin/env bash
# Remakes the seed of the icon reader's corpus: a PE file (a DLL without code) holding the sample
# program's icon as resources, as windres writes them. Needs mingw-w64 (install-deps installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
x86_64-w64-mingw32-windres -I examples/sample -O coff -o "$work/res.o" examples/sample/orrery.rc
# No code, so no entry point (ld says so).
x86_64-w64-mingw32-gcc -nostdlib -shared -s -o fuzz/corpus/pe_icon_fuzz/icon-only.dll "$work/res.o" 2>/dev/null
