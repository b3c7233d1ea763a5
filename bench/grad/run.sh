#!/bin/sh
# RHF/def2-SVP analytic gradient of the adenine-thymine Watson-Crick pair (30 atoms, 321
# spherical functions) with 8 threads: wall time of tarnu (SCF included), its gradient step
# against the SCF iterations it follows, and, when Debian's psi4 is installed, Psi4 on the same
# gradient (exact integrals, direct SCF without density-fitted pre-iterations), with the ratio
# of the wall times and the largest difference between the two gradients.
#
#   bench/grad/run.sh [build directory]      (default: build)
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
  grad hf
end
mol
$atoms
end
basis
  def2-svp
end
scf
  energy_cov 1e-8
  density_cov 1e-6
end
INPUT

cd "$work"
start=$(date +%s.%N)
OPENBLAS_NUM_THREADS=1 "$build/tarnu" at.inp -n $threads -m 8 > at.log
end=$(date +%s.%N)
tarnu_time=$(awk "BEGIN{print $end - $start}")
energy=$(grep "Final total energy" at.log | awk '{print $4}')
iterations=$(grep "SCF has converged in" at.log | sed 's/.*converged in \([0-9]*\) iterations.*/\1/')
# The time of the SCF iterations (their Fock builds) and the sum of the gradient's timed lines.
scf_time=$(grep "SCF has converged in" at.log | sed 's/.*(\([0-9.]*\) seconds).*/\1/')
grad_time=$(awk '/Gradient Begun/{on=1} /Gradient Done/{on=0} on && /done \(/ {sub(/.*done \(/, ""); sub(/ seconds.*/, ""); s += $0} END{print s}' at.log)
printf 'tarnu: %s Hartree, %s iterations, %.1f s wall (%d threads, -m 8)\n' "$energy" "$iterations" "$tarnu_time" $threads
printf 'tarnu: SCF iterations %.1f s, gradient step %.1f s, ratio %.2f\n' "$scf_time" "$grad_time" \
  "$(awk "BEGIN{print $grad_time / $scf_time}")"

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
set e_convergence 1e-8
set d_convergence 1e-6
g = gradient('scf')
with open("psi-grad.txt", "w") as f:
    for i in range(g.rows()):
        f.write("%.10f %.10f %.10f\n" % (g.get(i, 0), g.get(i, 1), g.get(i, 2)))
INPUT
  start=$(date +%s.%N)
  OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=$threads psi4 -n $threads psi.in psi.out > /dev/null 2>&1
  end=$(date +%s.%N)
  psi_time=$(awk "BEGIN{print $end - $start}")
  psi_energy=$(grep "Total Energy =" psi.out | tail -1 | awk '{print $4}')
  printf 'psi4:  %s Hartree, %.1f s wall (%d threads, scf_type direct)\n' "$psi_energy" "$psi_time" $threads
  awk "BEGIN{printf \"ratio tarnu/psi4: %.2f\\n\", $tarnu_time / $psi_time}"
  tail -n +3 at-grad.xyz | awk '{print $2, $3, $4}' | paste -d' ' - psi-grad.txt |
    awk '{for (k = 1; k <= 3; ++k) {d = $k - $(k + 3); if (d < 0) d = -d; if (d > m) m = d}}
         END{printf "largest gradient difference: %.2e Hartree/Bohr\n", m}'
else
  echo "psi4 is not installed: no comparison."
fi
