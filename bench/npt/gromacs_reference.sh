#!/bin/bash
# Reference pressures of the flexible TIP3P water box from an independent program (GROMACS,
# Debian package gromacs, double precision gmx_d): the model of data/charmm/water_tip3p.prm,
# PME with beta from erfc(beta rc)/rc = 1e-5 per Angstrom (ewald-rtol = 9e-5 at rc = 0.9 nm),
# a 32^3 grid of order 4, Lennard-Jones plainly truncated at 0.9 nm, no tail correction.
#   gromacs_reference.sh frames FRAMES.xyz [VELOCITIES.xyz]
#     evaluates every frame (Angstrom; velocities Angstrom/ps, zero when not given) at step 0
#     of a velocity-Verlet run and prints per frame: time, pressure (bar), XX XY XZ YX YY YZ ZZ.
#   gromacs_reference.sh nvt START.xyz VELOCITIES.xyz PS
#     runs PS picoseconds of Nose-Hoover NVT dynamics at 300 K (0.5 fs steps; one global chain
#     of 10 links, GROMACS's default for md-vv, tau-t 0.5 ps) from the frame
#     and prints gmx energy's average pressure with its error estimate.
#   gromacs_reference.sh npt START.xyz VELOCITIES.xyz PS
#     the same with the C-rescale barostat at 1 atm (tau-p 1 ps), printing the average
#     density (kg/m^3) and volume with their error estimates.
# The box edge is 1.86 nm (BOX_NM overrides it).
set -e
mode=$1
frames=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
vel=${3:+$(cd "$(dirname "$3")" && pwd)/$(basename "$3")}
ps=${4:-0}
box=${BOX_NM:-1.86}
work=$(mktemp -d)
trap '[ -n "$KEEP" ] || rm -rf "$work"' EXIT; echo "work: $work" >&2
cd "$work"
cat > water.top <<TOP
[ defaults ]
; nbfunc comb-rule gen-pairs fudgeLJ fudgeQQ
1 2 no 1.0 1.0
[ atomtypes ]
; sigma = 2 (Rmin/2) / 2^(1/6) (nm), epsilon in kJ/mol
OT 8 15.9994 0.0 A 0.3150614 0.6363864
HT 1 1.008   0.0 A 0.0400013 0.1924640
[ moleculetype ]
SOL 2
[ atoms ]
1 OT 1 SOL OW  1 -0.834 15.9994
2 HT 1 SOL HW1 1  0.417 1.008
3 HT 1 SOL HW2 1  0.417 1.008
[ bonds ]
; CHARMM k (r - r0)^2 is GROMACS k'/2 (r - r0)^2, k' = 2 k
1 2 1 0.09572 376560.0
1 3 1 0.09572 376560.0
[ angles ]
2 1 3 1 104.52 460.24
[ system ]
water
[ molecules ]
SOL 216
TOP
cat > common.mdp <<MDP
integrator = md-vv
continuation = yes
comm-mode = None
cutoff-scheme = Verlet
verlet-buffer-tolerance = -1
rlist = 0.9
coulombtype = PME
rcoulomb = 0.9
coulomb-modifier = None
ewald-rtol = 9e-5
fourier-nx = 32
fourier-ny = 32
fourier-nz = 32
pme-order = 4
vdwtype = Cut-off
vdw-modifier = None
rvdw = 0.9
DispCorr = no
pbc = xyz
constraints = none
MDP
{ cat common.mdp; printf 'nsteps = 0\ndt = 1e-9\ntcoupl = no\npcoupl = no\nnstcalcenergy = 1\nnstenergy = 1\n'; } > sp.mdp
{ cat common.mdp; printf 'nsteps = %d\ndt = 0.0005\ntcoupl = nose-hoover\ntc-grps = System\ntau-t = 0.5\nref-t = 300\nnsttcouple = 1\nnh-chain-length = 10\npcoupl = no\nnstcalcenergy = 10\nnstenergy = 10\n' "$(awk -v p="$ps" 'BEGIN{printf "%d", p / 0.0005}')"; } > nvt.mdp
# One .gro file per frame.
/usr/bin/python3 - "$frames" "$vel" "$box" <<'PY'
import sys
frames, vel, box = sys.argv[1], sys.argv[2], float(sys.argv[3])
def read(path):
    out, lines = [], open(path).read().split("\n")
    k = 0
    while k < len(lines) and lines[k].strip():
        n = int(lines[k]); out.append([[float(v) * 0.1 for v in l.split()[1:4]] for l in lines[k + 2:k + 2 + n]]); k += n + 2
    return out
X = read(frames)
V = read(vel) if vel else [[[0.0] * 3 for _ in f] for f in X]
names = ["OW", "HW1", "HW2"]
for k, (x, v) in enumerate(zip(X, V)):
    with open("frame%d.gro" % k, "w") as g:
        g.write("water\n%5d\n" % len(x))
        for i, (p, q) in enumerate(zip(x, v)):
            g.write("%5d%-5s%5s%5d%15.10f%15.10f%15.10f%15.11f%15.11f%15.11f\n" % (i // 3 + 1, "SOL", names[i % 3], (i + 1) % 100000, p[0], p[1], p[2], q[0], q[1], q[2]))
        g.write("%10.5f%10.5f%10.5f\n" % (box, box, box))
PY
terms='Pressure\nPres-XX\nPres-XY\nPres-XZ\nPres-YX\nPres-YY\nPres-YZ\nPres-ZZ\n\n'
if [ "$mode" = npt ]; then
  { cat nvt.mdp | grep -v '^pcoupl'; printf 'pcoupl = C-rescale\npcoupltype = isotropic\ntau-p = 1.0\nref-p = 1.01325\ncompressibility = 4.5e-5\nnstpcouple = 10\nrefcoord-scaling = no\n'; } > npt.mdp
  gmx_d -quiet grompp -f npt.mdp -c frame0.gro -p water.top -o npt.tpr -maxwarn 3 > grompp.log 2>&1
  gmx_d -quiet mdrun -nt 2 -s npt.tpr -e npt.edr -g npt.log -o npt.trr -c npt.gro > mdrun.log 2>&1
  printf 'Density\nVolume\nPressure\n\n' | gmx_d -quiet energy -f npt.edr -b "${SKIP_PS:-0}" -o npt.xvg 2>&1 | grep -E '^(Density|Volume|Pressure) '
  exit 0
fi
if [ "$mode" = nvt ]; then
  gmx_d -quiet grompp -f nvt.mdp -c frame0.gro -p water.top -o nvt.tpr -maxwarn 3 > grompp.log 2>&1
  gmx_d -quiet mdrun -nt 2 -s nvt.tpr -e nvt.edr -g nvt.log -o nvt.trr -c nvt.gro > mdrun.log 2>&1
  printf 'Pressure\nTemperature\n\n' | gmx_d -quiet energy -f nvt.edr -o nvt.xvg 2>&1 | grep -E '^(Pressure|Temperature) '
  exit 0
fi
for f in frame*.gro; do
  k=${f#frame}; k=${k%.gro}
  gmx_d -quiet grompp -f sp.mdp -c "$f" -p water.top -o sp$k.tpr -maxwarn 3 > grompp.log 2>&1
  gmx_d -quiet mdrun -nt 2 -s sp$k.tpr -e sp$k.edr -g sp$k.log -o sp$k.trr -c out$k.gro > mdrun.log 2>&1
  printf "$terms" | gmx_d -quiet energy -f sp$k.edr -o p$k.xvg > energy.log 2>&1
  printf '%d ' "$k"; grep -v '^[#@]' p$k.xvg | cut -c12-
done
