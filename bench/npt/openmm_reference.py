#!/usr/bin/python3
# Reference density of the 216-water box at 300 K and 1 atm from an independent program
# (OpenMM 7.7, Debian packages python3-simtk and libopenmm-plugins): the same flexible TIP3P model as
# data/charmm/water_tip3p.prm, Coulomb by PME (beta from erfc(beta rc)/rc = 1e-5 per Angstrom,
# 32^3 grid, order 4), Lennard-Jones truncated at rc = 9 Angstrom without tail correction,
# Langevin dynamics with a Monte Carlo barostat. Prints the mean density and its standard error.
# Usage: openmm_reference.py WATER216.xyz [equilibration_ps production_ps]
import math
import sys

import openmm as mm
from openmm import unit as u

xyz = sys.argv[1]
eq_ps = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
prod_ps = float(sys.argv[3]) if len(sys.argv) > 3 else 200.0
L = 18.6  # Angstrom
rc = 9.0  # Angstrom
lo, hi = 0.0, 1.0  # bisection for beta (1/Angstrom), as the program chooses it
for _ in range(200):
    beta = 0.5 * (lo + hi)
    if math.erfc(beta * rc) / rc >= 1e-5:
        lo = beta
    else:
        hi = beta

lines = open(xyz).read().split("\n")
n = int(lines[0])
pos = [[float(v) * 0.1 for v in l.split()[1:4]] for l in lines[2:2 + n]]

kcal = 4.184
sys_ = mm.System()
a = mm.Vec3(L * 0.1, 0, 0), mm.Vec3(0, L * 0.1, 0), mm.Vec3(0, 0, L * 0.1)
sys_.setDefaultPeriodicBoxVectors(*a)
bonds = mm.HarmonicBondForce()
angles = mm.HarmonicAngleForce()
nb = mm.NonbondedForce()
nb.setNonbondedMethod(mm.NonbondedForce.PME)
nb.setCutoffDistance(rc * 0.1)
nb.setUseSwitchingFunction(False)
nb.setUseDispersionCorrection(False)
nb.setPMEParameters(beta * 10.0, 32, 32, 32)
two6 = 2.0 ** (1.0 / 6.0)
for w in range(n // 3):
    o = sys_.addParticle(15.9994)
    h1 = sys_.addParticle(1.008)
    h2 = sys_.addParticle(1.008)
    nb.addParticle(-0.834, 2 * 1.7682 * 0.1 / two6, 0.1521 * kcal)
    nb.addParticle(0.417, 2 * 0.2245 * 0.1 / two6, 0.046 * kcal)
    nb.addParticle(0.417, 2 * 0.2245 * 0.1 / two6, 0.046 * kcal)
    # CHARMM's E = k (r - r0)^2 is OpenMM's E = k'/2 (r - r0)^2 with k' = 2 k.
    bonds.addBond(o, h1, 0.09572, 2 * 450.0 * kcal * 100.0)
    bonds.addBond(o, h2, 0.09572, 2 * 450.0 * kcal * 100.0)
    angles.addAngle(h1, o, h2, 104.52 * math.pi / 180.0, 2 * 55.0 * kcal)
    for p, q in ((o, h1), (o, h2), (h1, h2)):
        nb.addException(p, q, 0.0, 1.0, 0.0)
for f in (bonds, angles, nb):
    sys_.addForce(f)
sys_.addForce(mm.MonteCarloBarostat(1.01325 * u.bar, 300 * u.kelvin, 25))
integ = mm.LangevinMiddleIntegrator(300 * u.kelvin, 1.0 / u.picosecond, 0.0005 * u.picoseconds)
integ.setRandomNumberSeed(2024)
plat = mm.Platform.getPlatformByName("CPU")  # Debian: package libopenmm-plugins
ctx = mm.Context(sys_, integ, plat, {"Threads": "2"})
ctx.setPositions(pos)
ctx.setVelocitiesToTemperature(300 * u.kelvin, 7)
mass = n // 3 * 18.0154 / 6.02214076e23  # g
integ.step(int(eq_ps / 0.0005))
dens = []
for k in range(int(prod_ps / 0.05)):
    integ.step(100)
    v = ctx.getState().getPeriodicBoxVolume().value_in_unit(u.nanometer ** 3)
    dens.append(mass / (v * 1e-21))
    if (k + 1) % 200 == 0:
        print("%.1f ps: mean density so far %.5f" % ((k + 1) * 0.05, sum(dens) / len(dens)), flush=True)
m = sum(dens) / len(dens)
# Standard error from blocks of 10 ps.
nb_ = len(dens) // 200
blocks = [sum(dens[i * 200:(i + 1) * 200]) / 200 for i in range(nb_)]
bm = sum(blocks) / nb_
se = math.sqrt(sum((b - bm) ** 2 for b in blocks) / (nb_ - 1) / nb_) if nb_ > 1 else float("nan")
print("mean density %.5f g/cm^3, standard error %.5f (%d blocks of 10 ps)" % (m, se, nb_))
