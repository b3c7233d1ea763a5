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
threads=8
. "$here/../common.sh"

tarnu_input at "grad hf"
cat >> "$work/at.inp" <<INPUT
scf
  energy_cov 1e-8
  density_cov 1e-6
end
INPUT

cd "$work"
clock_start
OPENBLAS_NUM_THREADS=1 "$build/tarnu" at.inp -n $threads -m 8 > at.log
tarnu_time=$(clock_seconds)
energy=$(grep "Final total energy" at.log | awk '{print $4}')
iterations=$(grep "SCF has converged in" at.log | sed 's/.*converged in \([0-9]*\) iterations.*/\1/')
# The time of the SCF iterations (their Fock builds) and the sum of the gradient's timed lines.
scf_time=$(grep "SCF has converged in" at.log | sed 's/.*(\([0-9.]*\) seconds).*/\1/')
grad_time=$(awk '/Gradient Begun/{on=1} /Gradient Done/{on=0} on && /done \(/ {sub(/.*done \(/, ""); sub(/ seconds.*/, ""); s += $0} END{print s}' at.log)
printf 'tarnu: %s Hartree, %s iterations, %.1f s wall (%d threads, -m 8)\n' "$energy" "$iterations" "$tarnu_time" $threads
printf 'tarnu: SCF iterations %.1f s, gradient step %.1f s, ratio %.2f\n' "$scf_time" "$grad_time" \
  "$(awk "BEGIN{print $grad_time / $scf_time}")"

if have_psi4; then
  psi4_input
  cat >> psi.in <<INPUT
set e_convergence 1e-8
set d_convergence 1e-6
g = gradient('scf')
with open("psi-grad.txt", "w") as f:
    for i in range(g.rows()):
        f.write("%.10f %.10f %.10f\n" % (g.get(i, 0), g.get(i, 1), g.get(i, 2)))
INPUT
  run_psi4
  psi_energy=$(grep "Total Energy =" psi.out | tail -1 | awk '{print $4}')
  printf 'psi4:  %s Hartree, %.1f s wall (%d threads, scf_type direct)\n' "$psi_energy" "$psi_time" $threads
  print_psi4_ratio
  tail -n +3 at-grad.xyz | awk '{print $2, $3, $4}' | paste -d' ' - psi-grad.txt |
    awk '{for (k = 1; k <= 3; ++k) {d = $k - $(k + 3); if (d < 0) d = -d; if (d > m) m = d}}
         END{printf "largest gradient difference: %.2e Hartree/Bohr\n", m}'
else
  echo "psi4 is not installed: no comparison."
fi
