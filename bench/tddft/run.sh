#!/bin/sh
# Ten B3LYP/def2-SVP Tamm-Dancoff singlet roots of the adenine-thymine Watson-Crick pair (30
# atoms, 321 spherical functions): wall time of tarnu's "tddft" task and, when Debian's psi4 is
# installed, of Psi4's tdscf_excitations on the same roots (exact integrals, direct SCF), with
# THREADS threads (default 4), and their ratio.
#
#   bench/tddft/run.sh [build directory]      (default: build)
set -e
here=$(cd "$(dirname "$0")" && pwd)
threads=${THREADS:-4}
. "$here/../common.sh"

tarnu_input at "tddft b3lyp"
cat >> "$work/at.inp" <<INPUT
tddft
  type tda
  num_states 10
  vec_cov 1e-5
end
INPUT

cd "$work"
clock_start
OPENBLAS_NUM_THREADS=1 "$build/tarnu" at.inp -n $threads > at.log
tarnu_time=$(clock_seconds)
printf 'tarnu: %.1f s wall (%d threads); excitation energies (eV):' "$tarnu_time" $threads
grep "Excited energy =" at.log | awk '{printf " %s", $4}'
echo

if have_psi4; then
  psi4_input
  cat >> psi.in <<INPUT
set e_convergence 1e-6
set d_convergence 1e-6
set save_jk true
from psi4.driver.procrouting.response.scf_response import tdscf_excitations
e, wfn = energy('b3lyp', return_wfn=True)
res = tdscf_excitations(wfn, states_per_irrep=[10], tda=True, triplet=False, r_tol=1e-5)
INPUT
  run_psi4
  printf 'psi4:  %.1f s wall (%d threads, scf_type direct); excitation energies (eV):' "$psi_time" $threads
  grep -E "^ +[0-9]+ +A->A" psi.out | head -10 | awk '{printf " %s", $5}' || true
  echo
  print_psi4_ratio
else
  echo "psi4 is not installed: no comparison."
fi
