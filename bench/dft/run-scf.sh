#!/usr/bin/env bash
# HF and B3LYP energies of the adenine-thymine pair in def2-SVP with THREADS threads (8), both
# direct (no integrals kept), and when psi4 is installed the same two energies by Psi4: HF with
# the settings of bench/scf/run.sh's Psi4 leg (common.sh's psi4_hf_input: exact integrals,
# direct SCF without density-fitted pre-iterations, e_convergence and d_convergence 1e-6),
# B3LYP with its default grid, scf_type direct without density-fitted pre-iterations; prints
# the wall times and the two ratios.
# Usage: bench/dft/run-scf.sh [build-dir]   (default: build-bench beside the sources)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-bench}"
threads="${THREADS:-8}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNU_BUILD_BENCH=ON \
  -DTARNU_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j6 --target tarnu > /dev/null
work="$build/bench-scf-work"
mkdir -p "$work"
cd "$work"
for method in hf b3lyp; do
  {
    printf 'task\n  energy %s\nend\nmol\n' "$method"
    tail -n +3 "$here/adenine-thymine.xyz"
    printf 'end\nbasis\n  def2-svp\nend\nscf\n  energy_cov 1e-8\n  density_cov 1e-6\nend\n'
  } > "at-$method.inp"
done
# Wall time of a command, its output kept in the log file named first.
wall() { local log=$1; shift; /usr/bin/time -f "%e" -o "$log.time" "$@" > "$log" 2>&1; cat "$log.time"; }
t_hf=$(OPENBLAS_NUM_THREADS=1 wall at-hf.log "$build/tarnu" at-hf.inp -n "$threads")
t_ks=$(OPENBLAS_NUM_THREADS=1 wall at-b3lyp.log "$build/tarnu" at-b3lyp.inp -n "$threads")
grep -H "Final total energy" at-hf.log at-b3lyp.log
echo "HF/def2-SVP    ($threads threads): $t_hf s"
echo "B3LYP/def2-SVP ($threads threads): $t_ks s"
echo "B3LYP / HF: $(python3 -c "print('%.2f' % ($t_ks / $t_hf))")"
if command -v psi4 > /dev/null; then
  # common.sh's psi4_hf_input writes psi.in here from the molecule lines it reads into $atoms.
  . "$here/../common.sh" "$build"
  psi4_hf_input
  t_psi4_hf=$(OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=$threads \
    wall psi-hf.log psi4 -n "$threads" psi.in psi.out)
  grep -H "Total Energy =" psi.out | tail -1
  echo "Psi4 HF/def2-SVP ($threads threads): $t_psi4_hf s"
  echo "HF ours / Psi4: $(python3 -c "print('%.2f' % ($t_hf / $t_psi4_hf))")"
  {
    echo "memory 4 GB"
    echo "molecule {"
    echo "0 1"
    tail -n +3 "$here/adenine-thymine.xyz"
    printf 'units angstrom\nno_com\nno_reorient\nsymmetry c1\n}\n'
    printf 'set basis def2-svp\nset scf_type direct\nset df_scf_guess false\n'
    printf 'set e_convergence 1e-8\nset d_convergence 1e-6\nenergy("b3lyp")\n'
  } > at-psi4.dat
  t_psi4=$(OPENBLAS_NUM_THREADS=1 wall at-psi4.log psi4 -n "$threads" at-psi4.dat at-psi4.out)
  grep -H "Total Energy =" at-psi4.out | tail -1
  echo "Psi4 B3LYP/def2-SVP ($threads threads): $t_psi4 s"
  echo "B3LYP ours / Psi4: $(python3 -c "print('%.2f' % ($t_ks / $t_psi4))")"
fi
