#!/usr/bin/env python3
"""Seeds of the lzh5_roundtrip target: long runs that end after the match finder's 16-bit tree
links have wrapped around (32768 and 65536 positions on), where an encoder must neither loop
nor match a position with itself. Writes into fuzz/corpus/lzh5_roundtrip_fuzz/."""
import os
import random

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "lzh5_roundtrip_fuzz")
rng = random.Random(12)


def code(n):  # bytes with the skew of machine code, zeros included
    common = bytes([0x48, 0x89, 0x8B, 0x4C, 0x24, 0x0F, 0x85, 0xC3, 0xE8, 0x00])
    return bytes(rng.choice(common) if rng.random() < 0.7 else rng.randrange(256) for _ in range(n))


seeds = {
    "lzh5-run-33023": b"A" * 33023 + b"B" + b"A" * 300,
    "lzh5-run-40000": b"A" * 40000 + b"BA" * 300,
    "lzh5-run-70000": code(3000) + bytes(70000) + code(2000),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
