#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, only those missing.
# When another installation holds the package manager's lock, it waits for it (up to
# TAVORA_APT_WAIT seconds, default 900) instead of failing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang clang-format ccache libclang-rt-14-dev libfuzzer-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  qt6-base-dev fonts-liberation2 nettle-dev pkg-config help2man dpkg-dev libarchive-dev libpng-dev
  lhasa libarchive-tools 7zip jlha-utils liblnk-utils mtools dosfstools xorriso
  wine wine64 gcc-mingw-w64-x86-64 ansible-core
)
# Runs an apt-get command; while another installation holds a lock (the lists lock of update
# is not covered by DPkg::Lock::Timeout), it waits and tries again until wait_seconds are over.
run_apt() {
  local deadline=$((SECONDS + wait_seconds)) said=0 out
  while :; do
    if out=$("$@" 2>&1); then return 0; fi
    if grep -qE "Could not get lock|Unable to acquire|Unable to lock" <<<"$out" && ((SECONDS < deadline)); then
      ((said)) || echo "another package installation is running; waiting for it (up to ${wait_seconds}s)"
      said=1
      sleep 5
      continue
    fi
    printf '%s\n' "$out" >&2
    return 1
  done
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  wait_seconds=${TAVORA_APT_WAIT:-900}
  run_apt "${sudo_cmd[@]}" apt-get -o "DPkg::Lock::Timeout=$wait_seconds" update -qq
  run_apt env DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o "DPkg::Lock::Timeout=$wait_seconds" \
    install -y -qq "${missing[@]}"
fi
