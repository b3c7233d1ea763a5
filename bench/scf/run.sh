#!/bin/sh
# RHF/def2-SVP energy of the adenine-thymine Watson-Crick pair (30 atoms, 321 spherical
# functions) with 8 threads: wall time of tarnu and, when Debian's psi4 is installed, of Psi4
# on the same energy (exact integrals, direct SCF without density-fitted pre-iterations).
#
#   bench/scf/run.sh [build directory]      (default: build)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
threads=8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The molecule lines of the XYZ file (after its two header lines).
atoms=$(tail -n +3 "$here/adenine-thymine.xyz")

cat > "$work/at.inp" <<INPUT
task
  energy hf
end
mol
$atoms
end
basis
  def2-svp
end
INPUT

cd "$work"
start=$(date +%s.%N)
"$build/tarnu" at.inp -n $threads -m 8 > at.log
end=$(date +%s.%N)
tarnu_time=$(awk "BEGIN{print $end - $start}")
energy=$(grep "Final total energy" at.log | awk '{print $4}')
iterations=$(grep "SCF has converged in" at.log | sed 's/.*converged in \([0-9]*\) iterations.*/\1/')
printf 'tarnu: %s Hartree, %s iterations, %.1f s wall (%d threads, -m 8)\n' "$energy" "$iterations" "$tarnu_time" $threads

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
energy('scf')
INPUT
  start=$(date +%s.%N)
  OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=$threads psi4 -n $threads psi.in psi.out > /dev/null 2>&1
  end=$(date +%s.%N)
  psi_time=$(awk "BEGIN{print $end - $start}")
  psi_energy=$(grep "Total Energy =" psi.out | tail -1 | awk '{print $4}')
  printf 'psi4:  %s Hartree, %.1f s wall (%d threads, scf_type direct)\n' "$psi_energy" "$psi_time" $threads
  awk "BEGIN{printf \"ratio tarnu/psi4: %.2f\\n\", $tarnu_time / $psi_time}"
else
  echo "psi4 is not installed: no comparison."
fi
