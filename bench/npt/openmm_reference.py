#!/usr/bin/python3
# Reference density and pressure of the 216-water box from an independent program (OpenMM 7.7,
# Debian packages python3-simtk and libopenmm-plugins). Every setting of the model is stated here
# rather than left to a default:
#   - flexible TIP3P of data/charmm/water_tip3p.prm: O-H bonds 450 kcal/mol/A^2 at 0.9572 A,
#     H-O-H angle 55 kcal/mol/rad^2 at 104.52 degrees, no H-H bond term, masses 15.9994 and
#     1.008, charges -0.834 and 0.417, Lennard-Jones OT eps 0.1521 Rmin/2 1.7682, HT eps 0.046
#     Rmin/2 0.2245 with Lorentz-Berthelot combination; no constraints, no virtual sites;
#   - bonded pairs and the H-H pair of each water excluded from all nonbonded terms;
#   - Coulomb by PME, beta from erfc(beta rc)/rc = 1e-5 per Angstrom, 32^3 grid, the real-space
#     term cut at rc = 9 A (OpenMM's PME order is 5 and cannot be set; the energy of the
#     start frame, -2004.3616 kcal/mol, agrees with the program's order-4 grid to 1.2e-3);
#   - Lennard-Jones cut at rc without switching function (setUseSwitchingFunction(False)) and
#     without the long-range dispersion correction (setUseDispersionCorrection(False), which
#     OpenMM's createSystem and NonbondedForce would otherwise switch on);
#   - the Lennard-Jones form at the cutoff, --lj:
#       truncated  the energy jumps by u(rc) when a pair crosses rc (the energy the program
#                  reports). Monte Carlo volume moves feel these jumps, molecular dynamics
#                  forces and a virial pressure do not;
#       shifted    u(r) - u(rc) inside rc, continuous at rc: the same forces, so the potential
#                  that dynamics with either form actually samples (default);
#   - temperature 300 K by a LangevinMiddle integrator, friction 1/ps, 0.5 fs steps (default),
#     or --thermostat nosehoover: one global Nose-Hoover chain (5 links, 0.5 ps) on velocity
#     Verlet, the program's own thermostat. A global chain only holds the total kinetic
#     energy: in the start water216-300K.xyz the molecular translations are at 324 K and the
#     internal motion at 255 K, which takes tens of ps to even out under the chain, and over
#     10 ps the oxygens stay about 9 K hotter than the hydrogens (in this program's and in
#     OpenMM's chain alike); Langevin friction on every atom evens them out within 2 ps;
#   - npt: a MonteCarloBarostat at 1.01325 bar, a volume move every 25 steps (isotropic,
#     molecular centres scaled);
#   - nvt: the box of the frame (18.6 A); every 50 fs the pressure, from the kinetic term
#     N k T / V of the atoms at the target temperature plus -dU/dV by central differences of
#     the shifted potential under a uniform scaling of atoms and box by 1 +- 1e-5 (the atomic
#     virial of the forces, double precision Reference platform), and the potential energy of
#     the --lj form.
# Usage: openmm_reference.py npt WATER216.xyz [VELOCITIES.xyz] [--lj truncated|shifted]
#            [--thermostat langevin|nosehoover] [--eq PS] [--ps PS] [--seed N] [--threads N]
#        openmm_reference.py nvt WATER216.xyz VELOCITIES.xyz [the same options but --eq]
# The density of the long constant-pressure test: npt with the test's start and velocities
# (tests/e2e/data/charmm/water216-300K.xyz, -vel.xyz) and the defaults.
# Coordinates in Angstrom, velocities in Angstrom/ps (drawn at 300 K when not given).
# npt prints the mean density after the equilibration with its standard error from 10 ps
# blocks; nvt prints the mean pressure with its standard error from 1 ps blocks.
import argparse
import math

import openmm as mm
from openmm import unit as u

ap = argparse.ArgumentParser()
ap.add_argument("mode", choices=["npt", "nvt"])
ap.add_argument("xyz")
ap.add_argument("vel", nargs="?")
ap.add_argument("--lj", choices=["truncated", "shifted"], default="shifted")
ap.add_argument("--eq", type=float, default=10.0, help="equilibration (ps, npt only)")
ap.add_argument("--ps", type=float, default=60.0, help="sampled time (ps)")
ap.add_argument("--seed", type=int, default=2024)
ap.add_argument("--thermostat", choices=["langevin", "nosehoover"], default="langevin")
ap.add_argument("--threads", default="2")
opt = ap.parse_args()

L = 18.6  # Angstrom
rc = 9.0  # Angstrom
dt = 0.0005  # ps
lo, hi = 0.0, 1.0  # bisection for beta (1/Angstrom), as the program chooses it
for _ in range(200):
    beta = 0.5 * (lo + hi)
    if math.erfc(beta * rc) / rc >= 1e-5:
        lo = beta
    else:
        hi = beta
kcal = 4.184
two6 = 2.0 ** (1.0 / 6.0)
# charge, sigma (nm) = 2 Rmin/2 / 2^(1/6), epsilon (kJ/mol), mass
OT = (-0.834, 2 * 1.7682 * 0.1 / two6, 0.1521 * kcal, 15.9994)
HT = (0.417, 2 * 0.2245 * 0.1 / two6, 0.046 * kcal, 1.008)


def read(path):
    lines = open(path).read().split("\n")
    n = int(lines[0])
    return [[float(v) * 0.1 for v in l.split()[1:4]] for l in lines[2:2 + n]]


def build(n, lj, barostat):
    s = mm.System()
    s.setDefaultPeriodicBoxVectors(mm.Vec3(L * 0.1, 0, 0), mm.Vec3(0, L * 0.1, 0), mm.Vec3(0, 0, L * 0.1))
    bonds = mm.HarmonicBondForce()
    angles = mm.HarmonicAngleForce()
    nb = mm.NonbondedForce()
    nb.setNonbondedMethod(mm.NonbondedForce.PME)
    nb.setCutoffDistance(rc * 0.1)
    nb.setPMEParameters(beta * 10.0, 32, 32, 32)
    nb.setEwaldErrorTolerance(1e-5)  # unused: the parameters above are explicit
    nb.setUseSwitchingFunction(False)
    nb.setUseDispersionCorrection(False)
    nb.setReactionFieldDielectric(1.0)
    lj_force = None
    if lj == "shifted":
        # Lennard-Jones in its own force, shifted to zero at rc; NonbondedForce keeps Coulomb.
        lj_force = mm.CustomNonbondedForce(
            "4*eps*((sig/r)^12 - (sig/r)^6 - (sig/rc)^12 + (sig/rc)^6);"
            " sig = 0.5*(sig1 + sig2); eps = sqrt(eps1*eps2)")
        lj_force.addGlobalParameter("rc", rc * 0.1)
        lj_force.addPerParticleParameter("sig")
        lj_force.addPerParticleParameter("eps")
        lj_force.setNonbondedMethod(mm.CustomNonbondedForce.CutoffPeriodic)
        lj_force.setCutoffDistance(rc * 0.1)
        lj_force.setUseSwitchingFunction(False)
        lj_force.setUseLongRangeCorrection(False)
    for w in range(n // 3):
        atoms = []
        for q, sig, eps, m in (OT, HT, HT):
            atoms.append(s.addParticle(m))
            if lj_force is None:
                nb.addParticle(q, sig, eps)
            else:
                nb.addParticle(q, 1.0, 0.0)
                lj_force.addParticle([sig, eps])
        o, h1, h2 = atoms
        # CHARMM's E = k (r - r0)^2 is OpenMM's E = k'/2 (r - r0)^2 with k' = 2 k.
        bonds.addBond(o, h1, 0.09572, 2 * 450.0 * kcal * 100.0)
        bonds.addBond(o, h2, 0.09572, 2 * 450.0 * kcal * 100.0)
        angles.addAngle(h1, o, h2, 104.52 * math.pi / 180.0, 2 * 55.0 * kcal)
        for p, q in ((o, h1), (o, h2), (h1, h2)):
            nb.addException(p, q, 0.0, 1.0, 0.0)
            if lj_force is not None:
                lj_force.addExclusion(p, q)
    for f in (bonds, angles, nb, lj_force):
        if f is not None:
            s.addForce(f)
    if barostat:
        mc = mm.MonteCarloBarostat(1.01325 * u.bar, 300 * u.kelvin, 25)
        mc.setRandomNumberSeed(opt.seed)
        s.addForce(mc)
    return s


pos = read(opt.xyz)
n = len(pos)
if opt.thermostat == "langevin":
    integ = mm.LangevinMiddleIntegrator(300 * u.kelvin, 1.0 / u.picosecond, dt * u.picoseconds)
    integ.setRandomNumberSeed(opt.seed)
else:
    # The program's own thermostat: one global chain of 5 links, time constant 0.5 ps
    # (collision frequency 2/ps), 50 steps of a seventh-order Suzuki-Yoshida factorisation per
    # half step, on velocity Verlet.
    integ = mm.NoseHooverIntegrator(300 * u.kelvin, 2.0 / u.picosecond, dt * u.picoseconds, 5, 50, 7)
plat = mm.Platform.getPlatformByName("CPU")  # Debian: package libopenmm-plugins
ctx = mm.Context(build(n, opt.lj, opt.mode == "npt"), integ, plat, {"Threads": opt.threads})
ctx.setPositions(pos)
if opt.vel:
    ctx.setVelocities(read(opt.vel))
else:
    ctx.setVelocitiesToTemperature(300 * u.kelvin, opt.seed)


def mean_and_error(x, per_block):
    m = sum(x) / len(x)
    nb_ = len(x) // per_block
    blocks = [sum(x[i * per_block:(i + 1) * per_block]) / per_block for i in range(nb_)]
    if nb_ < 2:
        return m, float("nan"), nb_
    bm = sum(blocks) / nb_
    se = math.sqrt(sum((b - bm) ** 2 for b in blocks) / (nb_ - 1) / nb_)
    return m, se, nb_


if opt.mode == "npt":
    mass = n // 3 * 18.0154 / 6.02214076e23  # g
    integ.step(int(round(opt.eq / dt)))
    dens = []
    for k in range(int(round(opt.ps / 0.05))):
        integ.step(100)
        v = ctx.getState().getPeriodicBoxVolume().value_in_unit(u.nanometer ** 3)
        dens.append(mass / (v * 1e-21))
        if (k + 1) % 200 == 0:
            print("%.1f ps: mean density so far %.5f" % ((k + 1) * 0.05, sum(dens) / len(dens)), flush=True)
    m, se, nb_ = mean_and_error(dens, 200)
    print("lj %s: mean density %.5f g/cm^3, standard error %.5f (%d blocks of 10 ps)" % (opt.lj, m, se, nb_))
else:
    ref = mm.Context(build(n, "shifted", False), mm.VerletIntegrator(1e-6), mm.Platform.getPlatformByName("Reference"))
    ref_lj = ref if opt.lj == "shifted" else mm.Context(build(n, opt.lj, False), mm.VerletIntegrator(1e-6), mm.Platform.getPlatformByName("Reference"))
    V0 = (L * 0.1) ** 3  # nm^3
    kT = 0.0083144626 * 300.0  # kJ/mol
    mpa = 1.66053907  # kJ/mol/nm^3 in MPa
    d = 1e-5

    def energy(x, g, c=ref):
        c.setPeriodicBoxVectors(mm.Vec3(L * 0.1 * g, 0, 0), mm.Vec3(0, L * 0.1 * g, 0), mm.Vec3(0, 0, L * 0.1 * g))
        c.setPositions([mm.Vec3(p[0] * g, p[1] * g, p[2] * g) for p in x])
        return c.getState(getEnergy=True).getPotentialEnergy().value_in_unit(u.kilojoule_per_mole)

    pressure, potential = [], []
    for k in range(int(round(opt.ps / 0.05))):
        integ.step(100)
        x = ctx.getState(getPositions=True).getPositions().value_in_unit(u.nanometer)
        x = [(p.x, p.y, p.z) for p in x]
        potential.append(energy(x, 1.0, ref_lj) / kcal)
        dU = energy(x, 1 + d) - energy(x, 1 - d)
        dV = V0 * ((1 + d) ** 3 - (1 - d) ** 3)
        pressure.append((n * kT / V0 - dU / dV) * mpa)
        if (k + 1) % 20 == 0:
            print("%.1f ps: mean pressure so far %.2f MPa" % ((k + 1) * 0.05, sum(pressure) / len(pressure)), flush=True)
    m, se, nb_ = mean_and_error(pressure, 20)
    print("lj %s dynamics: mean pressure %.2f MPa, standard error %.2f (%d blocks of 1 ps)" % (opt.lj, m, se, nb_))
    m, se, nb_ = mean_and_error(potential, 20)
    print("mean potential energy (%s) %.2f kcal/mol, standard error %.2f" % (opt.lj, m, se))
