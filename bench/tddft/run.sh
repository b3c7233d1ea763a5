#!/bin/sh
# Ten B3LYP/def2-SVP Tamm-Dancoff singlet roots of the adenine-thymine Watson-Crick pair (30
# atoms, 321 spherical functions): wall time of tarnu's "tddft" task and, when Debian's psi4 is
# installed, of Psi4's tdscf_excitations on the same roots (exact integrals, direct SCF), with
# THREADS threads (default 4), and their ratio.
#
#   bench/tddft/run.sh [build directory]      (default: build)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
threads=${THREADS:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The molecule lines of the XYZ file (after its two header lines).
atoms=$(tail -n +3 "$here/adenine-thymine.xyz")

cat > "$work/at.inp" <<INPUT
task
  tddft b3lyp
end
mol
$atoms
end
basis
  def2-svp
end
tddft
  type tda
  num_states 10
  vec_cov 1e-5
end
INPUT

cd "$work"
start=$(date +%s.%N)
OPENBLAS_NUM_THREADS=1 "$build/tarnu" at.inp -n $threads > at.log
end=$(date +%s.%N)
tarnu_time=$(awk "BEGIN{print $end - $start}")
printf 'tarnu: %.1f s wall (%d threads); excitation energies (eV):' "$tarnu_time" $threads
grep "Excited energy =" at.log | awk '{printf " %s", $4}'
echo

if command -v psi4 > /dev/null 2>&1; then
  cat > psi.in <<INPUT
memory 8 gb
molecule {
0 1
$atoms
no_com
no_reorient
symmetry c1
}
set basis def2-svp
set scf_type direct
set df_scf_guess false
set puream true
set e_convergence 1e-6
set d_convergence 1e-6
set save_jk true
from psi4.driver.procrouting.response.scf_response import tdscf_excitations
e, wfn = energy('b3lyp', return_wfn=True)
res = tdscf_excitations(wfn, states_per_irrep=[10], tda=True, triplet=False, r_tol=1e-5)
INPUT
  start=$(date +%s.%N)
  OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=$threads psi4 -n $threads psi.in psi.out > /dev/null 2>&1
  end=$(date +%s.%N)
  psi_time=$(awk "BEGIN{print $end - $start}")
  printf 'psi4:  %.1f s wall (%d threads, scf_type direct); excitation energies (eV):' "$psi_time" $threads
  grep -E "^ +[0-9]+ +A->A" psi.out | head -10 | awk '{printf " %s", $5}' || true
  echo
  awk "BEGIN{printf \"ratio tarnu/psi4: %.2f\\n\", $tarnu_time / $psi_time}"
else
  echo "psi4 is not installed: no comparison."
fi
