#!/usr/bin/env bash
# Configures and builds build/release: the one build of the main job (scripts/demo.sh) and of the
# test command's first stage (scripts/test.sh), configured the same way by all, so whichever runs
# second finds every object built. With ccache installed (install-deps adds it) the objects are
# also kept from run to run, and a clone in another folder reuses them.
# Usage: scripts/build-release.sh [cmake --build options...]   (JOBS: parallel jobs, default nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Paths below the checkout are hashed relative to it.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORA_GUI=ON "${launcher[@]}" >/dev/null
cmake --build build/release -j "${JOBS:-$(nproc)}" "$@"
