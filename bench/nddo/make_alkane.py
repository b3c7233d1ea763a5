#!/usr/bin/env python3
"""Writes the XYZ lines of an all-anti n-alkane CnH2n+2 (ideal tetrahedral angles, C-C 1.54,
C-H 1.09 Angstrom): `make_alkane.py n` prints "symbol x y z" lines to standard output."""
import math
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 40
cc, ch = 1.54, 1.09
half = math.radians(109.4712) / 2
dx, dy = cc * math.sin(half), cc * math.cos(half)
atoms = []
carbons = []
for i in range(n):
    carbons.append((i * dx, (dy / 2) if i % 2 == 0 else (-dy / 2), 0.0))
for i, (x, y, z) in enumerate(carbons):
    atoms.append(("C", x, y, z))
    # Two hydrogens in the plane perpendicular to the chain plane, pointing away from the
    # chain; the end carbons get a third one along the chain axis.
    s = 1.0 if y > 0 else -1.0
    hy = ch * math.cos(math.radians(109.4712 / 2))
    hz = ch * math.sin(math.radians(109.4712 / 2))
    atoms.append(("H", x, y + s * hy, hz))
    atoms.append(("H", x, y + s * hy, -hz))
    if i == 0:
        atoms.append(("H", x - ch * math.sin(half) * 1.0, y - s * ch * math.cos(half), 0.0))
    if i == n - 1:
        atoms.append(("H", x + ch * math.sin(half), y - s * ch * math.cos(half), 0.0))
for a in atoms:
    print("%-2s %14.8f %14.8f %14.8f" % a)
