#!/usr/bin/env bash
# The Ansible module's test: packs the sample into a medium and runs playbook.yml against
# localhost. Exits 77 (skipped) where ansible-playbook is not installed.
# Usage: run-playbook.sh TAVORA SOURCE_DIR
set -euo pipefail
tavora=$(realpath "$1") source=$(realpath "$2")
if ! command -v ansible-playbook >/dev/null; then
  echo "skipped: ansible-playbook is not installed (Debian package ansible-core)"
  exit 77
fi
work=$(mktemp -d)
: >"$work/ansible.cfg"
trap 'rm -rf "$work"' EXIT
cp -r "$source/examples/sample" "$work/pkg"
printf 'MZ setup' >"$work/setup.exe"
"$tavora" --root "$work/pack-root" pack "$work/pkg" "$work/dist" --setup "$work/setup.exe" >/dev/null
export ANSIBLE_LIBRARY="$source/contrib/ansible/library" ANSIBLE_LOCAL_TEMP="$work/ansible-tmp" \
  ANSIBLE_REMOTE_TEMP="$work/ansible-tmp" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 \
  ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 ANSIBLE_CONFIG="$work/ansible.cfg"
timeout 600 ansible-playbook -i localhost, "$source/tests/ansible/playbook.yml" \
  -e "tavora=$tavora medium=$work/dist root=$work/root"
