"""Writes seqs.dist: a simulated set of DNA sequences, their pairwise
distances as a sequence-distance tool reports them (the count of
differing sites over the length), one pair a line, every pair closer than
0.05, in name order.

    /usr/bin/python3 simulate.py > seqs.dist

The sequences descend from a few ancestors by a few point mutations each,
so that most distances are small multiples of 1/150: ties everywhere."""

import random

LENGTH = 150
ANCESTORS = 12
DESCENDANTS = 25
CUTOFF = 0.05

rng = random.Random(2008)
sequences = {}
for a in range(ANCESTORS):
    ancestor = [rng.choice("ACGT") for _ in range(LENGTH)]
    for d in range(DESCENDANTS):
        sequence = list(ancestor)
        for _ in range(rng.choice([0, 1, 1, 2, 2, 3, 4])):
            site = rng.randrange(LENGTH)
            sequence[site] = rng.choice([b for b in "ACGT" if b != sequence[site]])
        sequences[f"s{a + 1:02d}_{d + 1:02d}"] = sequence

names = sorted(sequences)
for i, a in enumerate(names):
    for b in names[i + 1:]:
        differences = sum(x != y for x, y in zip(sequences[a], sequences[b]))
        distance = differences / LENGTH
        if distance < CUTOFF:
            print(f"{a}\t{b}\t{distance:.6f}")
