"""A table file for the effects' benchmarks: COUNT points that stay on the
screen for thousands of frames (start pixels well inside it, deltas of at
most 7/128 pixel a frame), the same points for every effect and every run.

    effect_bench_tables.py COUNT OUT.msc
"""
import random
import struct
import sys

count, name = int(sys.argv[1]), sys.argv[2]
rng = random.Random(26)
tables = [[0] * 4000 for _ in range(4)]
for k in range(count):
    tables[0][k] = rng.randrange(60, 260) * 128
    tables[1][k] = rng.randrange(-7, 8)
    tables[2][k] = rng.randrange(60, 140) * 128
    tables[3][k] = rng.randrange(-7, 8)
with open(name, "wb") as out:
    for table in tables:
        out.write(b"".join(struct.pack("<H", v & 0xFFFF) for v in table))
