#!/usr/bin/env bash
# Energy plus gradient of about 3000 atoms (1000 flexible TIP3P waters, 31.04 Angstrom box)
# with PME (rc 9 Angstrom, 32^3 grid, order 4), 8 threads; then the same box through
# GROMACS (gmx_d mdrun -rerun, one evaluation of energy and forces) when it is installed.
# The MD leg: 1000 steps of NVE (0.5 fs, velocities at 300 K) on the same box with the same
# threads, as "md charmm" and as gmx_d mdrun; steps per second from the wall-time difference of
# 1000 steps and 1 step (start-up cancels). Last line: both rates and both times per evaluation
# as ratios to gmx_d's, with the load average.
# Usage: bench/mm/run.sh [build-dir]   (default: build-bench beside the sources)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-bench}"
threads="${THREADS:-8}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNU_BUILD_BENCH=ON \
  -DTARNU_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j6 --target bench-mm tarnu > /dev/null
work="$build/bench-mm-work"
mkdir -p "$work"
python3 "$here/make_box.py" "$work" 10 31.04 9.0 32
OMP_NUM_THREADS=$threads "$build/bench/mm/bench-mm" "$work" 31.04 9.0 32 50 | tee "$work/bench-mm.out"
ms=$(sed -n 's/^energy + gradient: \([0-9.]*\) ms.*/\1/p' "$work/bench-mm.out")
if command -v gmx_d > /dev/null; then
  cd "$work"
  gmx_d grompp -f grompp.mdp -c conf.g96 -p topol.top -o run.tpr -maxwarn 5 > grompp.log 2>&1
  gmx_d mdrun -s run.tpr -rerun conf.g96 -nt "$threads" -pin off -e ener.edr -g rerun.log > rerun.out 2>&1
  echo "gmx_d mdrun -rerun energies:"
  grep -A4 "Energies (kJ/mol)" rerun.log
  # Time per evaluation: the wall-time difference of 200 steps and 0 steps of dynamics with
  # energies at every step, divided by 200 (start-up cancels); each run's shortest of three, as
  # tarnu's figure is its fastest batch.
  sed -e 's/^nsteps.*/nsteps = 200/' -e 's/^integrator.*/integrator = md\ndt = 0.0001/' grompp.mdp > steps.mdp
  gmx_d grompp -f steps.mdp -c conf.g96 -p topol.top -o steps.tpr -maxwarn 5 > grompp2.log 2>&1
  wall1() { gmx_d mdrun -s "$1" -nt "$threads" -pin off -g "$2" > /dev/null 2>&1; grep -E "^ +Time:" "$2" | awk '{print $3}'; }
  wall() { for k in 1 2 3; do wall1 "$1" "$2"; done | sort -g | head -1; }
  w0=$(wall run.tpr zero.log)
  w200=$(wall steps.tpr steps.log)
  gms=$(python3 -c "print('%.2f' % (1000 * ($w200 - $w0) / 200))")
  echo "gmx_d, $threads threads: $gms ms per step (energy and forces)"
fi

cd "$work"
md_input() {
  printf 'task\n md charmm\nend\nmol\n water.xyz\nend\ncharmm\n topology water.psf\n parameters water.prm\n'
  printf ' use_pbc\n lbox 31.04 31.04 31.04\n electrostatic pme\n pmek 32 32 32\n rcutoff 9\n rswitch 9\nend\n'
  printf 'md\n num_steps %d\n output_freq 1000\n dt 0.0005\n temp 300\nend\n' "$1"
}
seconds() { local a b; a=$(date +%s.%N); "$@" > /dev/null 2>&1; b=$(date +%s.%N); python3 -c "print($b - $a)"; }
md_input 1 > md1.inp
md_input 1000 > md1000.inp
t1=$(seconds "$build/tarnu" md1.inp -n "$threads")
t1000=$(seconds "$build/tarnu" md1000.inp -n "$threads")
rate=$(python3 -c "print('%.1f' % (999 / ($t1000 - $t1)))")
echo "md charmm, NVE, $threads threads: $rate steps per second"
if command -v gmx_d > /dev/null; then
  for n in 1 1000; do
    sed -e "s/^nsteps.*/nsteps = $n\ndt = 0.0005\ngen-vel = yes\ngen-temp = 300/" \
        -e 's/^nstcalcenergy.*/nstcalcenergy = 100/' -e 's/^nstenergy.*/nstenergy = 1000/' grompp.mdp > md$n.mdp
    gmx_d grompp -f md$n.mdp -c conf.g96 -p topol.top -o md$n.tpr -maxwarn 5 > grompp-md$n.log 2>&1
  done
  g1=$(seconds gmx_d mdrun -s md1.tpr -nt "$threads" -pin off -g md1.log)
  g1000=$(seconds gmx_d mdrun -s md1000.tpr -nt "$threads" -pin off -g md1000.log)
  grate=$(python3 -c "print('%.1f' % (999 / ($g1000 - $g1)))")
  echo "gmx_d mdrun, NVE, $threads threads: $grate steps per second"
  echo "ratios: steps per second $(python3 -c "print('%.2f' % ($rate / $grate))") of gmx_d's;" \
       "time per evaluation $(python3 -c "print('%.2f' % ($ms / $gms))") of gmx_d's; load: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
