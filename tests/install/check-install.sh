#!/usr/bin/env bash
# Installs the build into a scratch prefix as `cmake --install` does for a package, and uses the
# installed tavora as a user would: its pack finds the installed setup beside it, and the
# installed sample packs and installs.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAILED: $*" >&2; exit 1; }
for path in bin/tavora lib/tavora/setup share/doc/tavora/README.md share/doc/tavora/docs/cli.md \
  share/doc/tavora/examples/sample/install.cfg share/bash-completion/completions/tavora; do
  [ -e "$prefix/$path" ] || fail "$path is not installed"
done
[ "$(readlink "$prefix/bin/tavora-setup")" = ../lib/tavora/setup ] || fail "bin/tavora-setup does not lead to lib/tavora/setup"
if [ -e "$build/packaging/tavora.1" ]; then  # made where help2man is (not in sanitizer builds)
  for page in tavora tavora-setup; do
    man_page=$prefix/share/man/man1/$page.1
    [ -s "$man_page" ] || fail "no man page $page.1"
  done
  grep -q "cancelled or declined" "$prefix/share/man/man1/tavora-setup.1" || fail "tavora-setup.1 lacks the exit status"
fi
bash -n "$prefix/share/bash-completion/completions/tavora" || fail "the completion is no bash script"

tavora=$prefix/bin/tavora
sample=$prefix/share/doc/tavora/examples/sample
TAVORA_ROOT=$scratch/no-root "$tavora" pack "$sample" "$scratch/dist" --segment-size 65536 -j 2 >"$scratch/pack.txt" ||
  fail "pack of the installed sample"
[ ! -e "$scratch/no-root" ] || fail "pack made a Windows root"
[ -x "$scratch/dist/setup.exe" ] || fail "pack did not copy the installed setup as setup.exe"
cmp -s "$scratch/dist/setup.exe" "$prefix/lib/tavora/setup" || fail "setup.exe is not the installed setup"
"$tavora" --root "$scratch/root" install "$scratch/dist" --accept-license --batch --quiet ||
  fail "install of the packed sample"
"$tavora" --root "$scratch/root" installed | grep -q "^Orrery Star Atlas 2.1" || fail "installed does not list the sample"
# A tavora with no setup beside it says where it looked.
mkdir -p "$scratch/lonely/bin"
cp "$tavora" "$scratch/lonely/bin/tavora"
if "$scratch/lonely/bin/tavora" pack "$sample" "$scratch/dist2" 2>"$scratch/lonely.err"; then
  fail "pack without a setup program succeeded"
fi
grep -q "looked for $scratch/lonely/lib/tavora/setup, $scratch/lonely/setup/setup" "$scratch/lonely.err" ||
  fail "pack does not say where it looked: $(cat "$scratch/lonely.err")"
echo "installed tree, pack and install: ok"
