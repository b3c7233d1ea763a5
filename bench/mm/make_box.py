#!/usr/bin/env python3
"""Writes a periodic box of flexible TIP3P waters for the MM benchmark.

Outputs, in the directory given: water.psf, water.xyz and water.prm for the program, and
topol.top, conf.g96 and grompp.mdp for a GROMACS rerun of the same system (double precision,
same PME grid and splitting, Lennard-Jones truncated at the cutoff without modifiers).
"""
import math
import random
import sys

out, nside, L, rc, K = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
random.seed(17)
sp = L / nside
atoms, xyz, bonds, angles = [], [], [], []
b0, th = 0.9572, math.radians(104.52)
res = 0
for i in range(nside):
    for j in range(nside):
        for k in range(nside):
            res += 1
            c = [(n + 0.5) * sp + random.uniform(-0.25, 0.25) for n in (i, j, k)]
            a, b, g = [random.uniform(0, 2 * math.pi) for _ in range(3)]
            def rot(v):
                x, y, z = v
                y, z = y * math.cos(a) - z * math.sin(a), y * math.sin(a) + z * math.cos(a)
                x, z = x * math.cos(b) + z * math.sin(b), -x * math.sin(b) + z * math.cos(b)
                x, y = x * math.cos(g) - y * math.sin(g), x * math.sin(g) + y * math.cos(g)
                return (x, y, z)
            h1 = rot((b0 * math.sin(th / 2), b0 * math.cos(th / 2), 0.0))
            h2 = rot((-b0 * math.sin(th / 2), b0 * math.cos(th / 2), 0.0))
            o = len(atoms) + 1
            atoms += [(res, "OH2", "OT", -0.834, 15.9994), (res, "H1", "HT", 0.417, 1.008), (res, "H2", "HT", 0.417, 1.008)]
            xyz += [("O", c), ("H", [c[m] + h1[m] for m in range(3)]), ("H", [c[m] + h2[m] for m in range(3)])]
            bonds += [(o, o + 1), (o, o + 2), (o + 1, o + 2)]
            angles += [(o + 1, o, o + 2)]

lines = ["PSF EXT", "", "       1 !NTITLE", " REMARKS water box", "", "%8d !NATOM" % len(atoms)]
for n, (r, name, typ, q, m) in enumerate(atoms):
    lines.append("  %8d %-2s        %-4d     %-8s %-4s     %-6s %10.6f %13.4f           0" % (n + 1, "W", r, "TIP3", name, typ, q, m))
lines.append("")
def section(label, items, per):
    lines.append("%8d %s" % (len(items), label))
    row = ""
    for n, t in enumerate(items):
        row += "".join("%10d" % v for v in t)
        if (n + 1) % per == 0 or n + 1 == len(items):
            lines.append(row)
            row = ""
    lines.append("")
section("!NBOND: bonds", bonds, 4)
section("!NTHETA: angles", angles, 3)
section("!NPHI: dihedrals", [], 2)
section("!NIMPHI: impropers", [], 2)
open(out + "/water.psf", "w").write("\n".join(lines) + "\n")
with open(out + "/water.xyz", "w") as f:
    f.write("%d\n%d waters in a %.3f Angstrom box\n" % (len(xyz), res, L))
    for s, c in xyz:
        f.write("%-2s %15.9f %15.9f %15.9f\n" % (s, *c))
open(out + "/water.prm", "w").write("""BONDS
OT   HT   450.000   0.9572
HT   HT     0.000   1.5139
ANGLES
HT   OT   HT    55.000   104.5200
NONBONDED
OT     0.000000  -0.152100  1.768200
HT     0.000000  -0.046000  0.224500
END
""")
sigma = lambda rh: 2 * rh / 2 ** (1 / 6) / 10
open(out + "/topol.top", "w").write(f"""[ defaults ]
1 2 yes 1.0 1.0
[ atomtypes ]
OT 15.9994 0.0 A {sigma(1.7682):.12f} {0.1521 * 4.184:.12f}
HT 1.008 0.0 A {sigma(0.2245):.12f} {0.046 * 4.184:.12f}
[ moleculetype ]
SOL 2
[ atoms ]
1 OT 1 SOL OH2 1 -0.834 15.9994
2 HT 1 SOL H1 1 0.417 1.008
3 HT 1 SOL H2 1 0.417 1.008
[ bonds ]
1 2 1 0.09572 {2 * 450 * 4.184 * 100:.6f}
1 3 1 0.09572 {2 * 450 * 4.184 * 100:.6f}
2 3 1 0.15139 0.0
[ angles ]
2 1 3 1 104.52 {2 * 55 * 4.184:.6f}
[ system ]
water
[ molecules ]
SOL {res}
""")
g = ["TITLE", "water", "END", "POSITION"]
for n, (s, c) in enumerate(xyz):
    g.append("%5d %-5s %-5s%7d%15.9f%15.9f%15.9f" % (n // 3 + 1, "SOL", ["OH2", "H1", "H2"][n % 3], n + 1, c[0] / 10, c[1] / 10, c[2] / 10))
g += ["END", "BOX", "%15.9f%15.9f%15.9f" % (L / 10, L / 10, L / 10), "END"]
open(out + "/conf.g96", "w").write("\n".join(g) + "\n")
open(out + "/grompp.mdp", "w").write(f"""integrator = md
nsteps = 0
cutoff-scheme = Verlet
nstlist = 10
pbc = xyz
coulombtype = PME
rcoulomb = {rc / 10}
vdwtype = Cut-off
vdw-modifier = None
coulomb-modifier = None
rvdw = {rc / 10}
rlist = {rc / 10}
verlet-buffer-tolerance = -1
DispCorr = no
fourier-nx = {K}
fourier-ny = {K}
fourier-nz = {K}
pme-order = 4
ewald-rtol = {1e-5 * rc}
constraints = none
nstcalcenergy = 1
nstenergy = 1
""")
