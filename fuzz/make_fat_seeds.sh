#!/usr/bin/env bash
# Regenerates the seed corpus of fat_image_fuzz with mkfs.fat and mcopy (dosfstools, mtools):
# small FAT12 images of 64 KiB with short and long names, a folder, an empty file and a file of
# several clusters.
set -euo pipefail
cd "$(dirname "$0")"
out=$(pwd)/corpus/fat_image_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
printf 'hello\r\n' >a.txt
: >empty.dat
head -c 5000 /dev/urandom >several.bin
image() {  # name, mkfs.fat options...
  local name=$1
  shift
  rm -f "$name"
  mkfs.fat -C -i 12345678 "$@" "$name" 64 >/dev/null
  mcopy -i "$name" a.txt ::/DISK.001
  mcopy -i "$name" empty.dat ::/EMPTY.DAT
  mmd -i "$name" "::/Disk 2"
  mcopy -i "$name" several.bin "::/Disk 2/A long name.bin"
  cp "$name" "$out/$name"
}
image plain.img
image one-sector-clusters.img -s 1
image two-fats-small-root.img -r 16
