#!/bin/sh
# RHF/def2-SVP energy of the adenine-thymine Watson-Crick pair (30 atoms, 321 spherical
# functions) with 8 threads: wall time of tarnu and, when Debian's psi4 is installed, of Psi4
# on the same energy (exact integrals, direct SCF without density-fitted pre-iterations).
#
#   bench/scf/run.sh [build directory]      (default: build)
set -e
here=$(cd "$(dirname "$0")" && pwd)
threads=8
. "$here/../common.sh"

tarnu_input at "energy hf"

cd "$work"
clock_start
"$build/tarnu" at.inp -n $threads -m 8 > at.log
tarnu_time=$(clock_seconds)
energy=$(grep "Final total energy" at.log | awk '{print $4}')
iterations=$(grep "SCF has converged in" at.log | sed 's/.*converged in \([0-9]*\) iterations.*/\1/')
printf 'tarnu: %s Hartree, %s iterations, %.1f s wall (%d threads, -m 8)\n' "$energy" "$iterations" "$tarnu_time" $threads

if have_psi4; then
  psi4_hf_input
  run_psi4
  psi_energy=$(grep "Total Energy =" psi.out | tail -1 | awk '{print $4}')
  printf 'psi4:  %s Hartree, %.1f s wall (%d threads, scf_type direct)\n' "$psi_energy" "$psi_time" $threads
  print_psi4_ratio
else
  echo "psi4 is not installed: no comparison."
fi
