# Pieces the comparisons with other compressors share; sourced by the bench scripts.

# corpus_file OUT SIZE KIND: SIZE bytes of this system's text (KIND text: documentation, licences,
# headers) or binaries (KIND binary: libraries and executables), in a fixed order; repeated when
# there is not enough material.
corpus_file() {
  local out=$1 size=$2 kind=$3
  local -a where
  case $kind in
    text) where=(/usr/share/doc /usr/share/common-licenses /usr/include \( -name '*.txt' -o -name 'copyright' -o -name '*.h'
      -o -name 'README*' -o -name '*.md' -o -name 'changelog' \) -size -2M) ;;
    binary) where=(/usr/lib /usr/bin \( -name '*.so*' -o -perm -u+x \) -size +16k) ;;
    *) echo "corpus_file: unknown kind $kind" >&2; return 1 ;;
  esac
  find "${where[@]}" -type f -print0 2>/dev/null | sort -z | xargs -0 cat 2>/dev/null | head -c "$size" >"$out" || true
  while (($(stat -c %s "$out") < size)); do cat "$out" "$out" | head -c "$size" >"$out.tmp" && mv "$out.tmp" "$out"; done
}

# lha_wrap METHOD STREAM ORIGINAL ARCHIVE: a level-0 LHA archive of one member around a raw
# stream (size, checksum, method such as -lh5-, sizes, DOS time, attribute, level, name, CRC-16),
# so that other LHA tools can read what our codec wrote.
lha_wrap() {
  python3 - "$@" <<'PY'
import struct, sys
method, stream, original = sys.argv[1].encode(), open(sys.argv[2], 'rb').read(), open(sys.argv[3], 'rb').read()
table = []
for i in range(256):
    c = i
    for _ in range(8):
        c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    table.append(c)
crc = 0
for b in original:
    crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF]
name = b'data.bin'
body = method + struct.pack('<IIIBBB', len(stream), len(original), 0x5A210000, 0x20, 0, len(name)) + name + struct.pack('<H', crc)
with open(sys.argv[4], 'wb') as f:
    f.write(bytes([len(body), sum(body) & 0xFF]) + body + stream + b'\0')
PY
}

# jlha_member_size ARCHIVE: the compressed size of the first member of a level-2 archive that
# jlha wrote (the size field at offset 7).
jlha_member_size() {
  python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(struct.unpack('<I', d[7:11])[0])" "$1"
}
