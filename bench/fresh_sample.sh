#!/usr/bin/env bash
# Our -lh5- sizes against jlha's on files nobody tuned the encoder for: draws a fresh sample of
# this machine's files (COUNT regular files from /usr/share and /usr/lib, by the fixed SEED;
# symbolic links, special files, empty files and files above MAX_BYTES are passed over) into a
# folder, then compares every file's stream with jlha's through bench/lzh5_corpus_sizes.sh: the
# files that come out larger, the worst ratio and the total ratio.
#
# Usage: bench/fresh_sample.sh [SAMPLE_DIR]   (default: a temporary folder, removed at the end)
#   COUNT=2000  SEED=34  MAX_BYTES=1048576  ROOTS="/usr/share /usr/lib"  BUILD=build/release
set -euo pipefail
cd "$(dirname "$0")/.."
count=${COUNT:-2000}
seed=${SEED:-34}
max_bytes=${MAX_BYTES:-1048576}
roots=${ROOTS:-"/usr/share /usr/lib"}
if (($# > 0)); then
  sample=$1
  mkdir -p "$sample"
else
  sample=$(mktemp -d /tmp/tavora-fresh-sample.XXXXXX)
  trap 'rm -rf "$sample"' EXIT
fi

# The candidates in a fixed order, then COUNT of them drawn by the seed; copied under numbered
# names (the original path is listed in SAMPLE_DIR/paths.txt).
python3 - "$sample" "$count" "$seed" "$max_bytes" $roots <<'PY'
import os, random, shutil, stat, sys
sample, count, seed, max_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
candidates = []
for top in sys.argv[5:]:
    for root, dirs, files in os.walk(top, followlinks=False):
        dirs.sort()
        for f in sorted(files):
            p = os.path.join(root, f)
            try:
                st = os.lstat(p)
            except OSError:
                continue
            if stat.S_ISREG(st.st_mode) and 0 < st.st_size <= max_bytes and os.access(p, os.R_OK):
                candidates.append(p)
rng = random.Random(seed)
picked = rng.sample(candidates, min(count, len(candidates)))
with open(os.path.join(sample, "paths.txt"), "w") as listing:
    for i, p in enumerate(picked):
        shutil.copyfile(p, os.path.join(sample, "s%05d" % i))
        listing.write("s%05d %s\n" % (i, p))
print("drew %d of %d files (seed %d, at most %d bytes each)" % (len(picked), len(candidates), seed, max_bytes))
PY
bench/lzh5_corpus_sizes.sh "$sample"/s[0-9]*
